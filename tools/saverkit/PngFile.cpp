/*
 * Writes a bitmap as a PNG file and reads one back through libpng. Errors inside libpng arrive as
 * C++ exceptions from OnPngError, and unwinding then frees the libpng structures and closes the
 * file. Bitmap rows are blue, green, red, so both directions ask libpng to swap the channels.
 */
#include "PngFile.h"

#include <png.h>

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <vector>

namespace saverkit {
namespace {

struct FileCloser {
  void operator()(FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

// libpng requires that an error handler does not return; throwing meets that.
[[noreturn]] void OnPngError(png_structp, png_const_charp message) {
  throw std::runtime_error(std::string("PNG: ") + message);
}
void OnPngWarning(png_structp, png_const_charp) {}

}  // namespace

void WritePng(const gfx::Bitmap& bitmap, const std::string& path) {
  FilePtr file(std::fopen(path.c_str(), "wb"));
  if (!file) throw std::runtime_error("cannot write " + path);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, OnPngError, OnPngWarning);
  png_infop info = png_create_info_struct(png);
  struct Guard {
    // Holds addresses because the destroy calls take pointers to both variables.
    png_structp* p;
    png_infop* i;
    ~Guard() { png_destroy_write_struct(p, i); }
  } guard{&png, &info};
  png_init_io(png, file.get());
  png_set_IHDR(png, info, bitmap.Width(), bitmap.Height(), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  png_set_bgr(png);  // our rows are blue, green, red
  for (int y = 0; y < bitmap.Height(); ++y)
    png_write_row(png, const_cast<png_bytep>(bitmap.Row(y)));
  png_write_end(png, nullptr);
}

gfx::Bitmap ReadPng(const std::string& path) {
  FilePtr file(std::fopen(path.c_str(), "rb"));
  if (!file) throw std::runtime_error("cannot read " + path);
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, OnPngError, OnPngWarning);
  png_infop info = png_create_info_struct(png);
  struct Guard {
    png_structp* p;
    png_infop* i;
    ~Guard() { png_destroy_read_struct(p, i, nullptr); }
  } guard{&png, &info};
  png_init_io(png, file.get());
  png_read_info(png, info);
  // Together these steps bring palette, grey, 16-bit and transparent pictures to three 8-bit
  // channels.
  png_set_expand(png);
  png_set_strip_16(png);
  png_set_gray_to_rgb(png);
  png_color_16 black{};
  png_set_background(png, &black, PNG_BACKGROUND_GAMMA_SCREEN, 0, 1.0);
  png_set_bgr(png);
  // Must follow the transformations, so that the channel count below describes the converted rows.
  png_read_update_info(png, info);
  const int w = int(png_get_image_width(png, info)), h = int(png_get_image_height(png, info));
  if (png_get_channels(png, info) != 3) throw std::runtime_error("PNG: unexpected channel count");
  gfx::Bitmap bitmap(w, h);
  std::vector<png_bytep> rows(h);
  // libpng decodes straight into the bitmap's rows, which is why a fourth channel had to be ruled
  // out first.
  for (int y = 0; y < h; ++y) rows[y] = bitmap.Row(y);
  png_read_image(png, rows.data());
  png_read_end(png, nullptr);
  return bitmap;
}

}  // namespace saverkit
