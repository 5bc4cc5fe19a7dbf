// JPEG through libjpeg-turbo's decompression interface (with reduced-scale
// decoding and the EXIF orientation), GIF through giflib (first image only),
// everything else through gdk-pixbuf and the loaders installed for it.
// A picture with an embedded ICC profile is converted to sRGB with Little
// CMS 2 (relative colorimetric intent) as it is decoded.
#include "platform/linux/LinuxPictureDecoder.h"

#include <algorithm>
#include <cctype>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gif_lib.h>
#include <jpeglib.h>
#include <lcms2.h>

namespace platform::linuxos {
namespace {

[[noreturn]] void Fail(const std::string& path, const std::string& why) {
  throw PictureDecodeError(path + ": " + why);
}

void CheckPixels(const std::string& path, std::int64_t w, std::int64_t h, const PictureDecodeOptions& o) {
  if (w <= 0 || h <= 0) Fail(path, "picture has no pixels");
  if (w * h > o.maxPixels) Fail(path, "picture is too large (" + std::to_string(w) + " x " + std::to_string(h) + ")");
}

struct FileCloser {
  void operator()(FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

// ---------------------------------------------------------------- colour

// Converts the picture's colours from the embedded profile to sRGB. Pictures
// without a profile, with an sRGB profile, or with a profile that is not an
// RGB one or cannot be read stay exactly as decoded.
void ConvertToSrgb(gfx::Bitmap& bitmap, const std::uint8_t* icc, std::size_t size) {
  if (!icc || size == 0 || bitmap.Empty() || IsSrgbProfile(icc, size)) return;
  struct Profile {
    cmsHPROFILE h;
    ~Profile() {
      if (h) cmsCloseProfile(h);
    }
  };
  // The profile is outside input: Little CMS reports damaged data through its
  // log handler, which stays silent here; the open or the transform fails.
  static const bool quiet = (cmsSetLogErrorHandler(nullptr), true);
  (void)quiet;
  Profile in{cmsOpenProfileFromMem(icc, cmsUInt32Number(size))};
  if (!in.h || cmsGetColorSpace(in.h) != cmsSigRgbData) return;
  Profile out{cmsCreate_sRGBProfile()};
  if (!out.h) return;
  cmsHTRANSFORM t = cmsCreateTransform(in.h, TYPE_BGR_8, out.h, TYPE_BGR_8, INTENT_RELATIVE_COLORIMETRIC, 0);
  if (!t) return;
  cmsDoTransformLineStride(t, bitmap.Data(), bitmap.Data(), cmsUInt32Number(bitmap.Width()),
                           cmsUInt32Number(bitmap.Height()), cmsUInt32Number(bitmap.Stride()),
                           cmsUInt32Number(bitmap.Stride()), 0, 0);
  cmsDeleteTransform(t);
}

// ---------------------------------------------------------------- JPEG

struct JpegError {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

// A hostile progressive file can hold thousands of tiny scans, each of which
// costs a pass over the whole coefficient buffer; real files have a dozen.
constexpr int kMaxJpegScans = 500;

struct JpegProgress {
  jpeg_progress_mgr pub;
  j_decompress_ptr cinfo;
};

extern "C" void JpegErrorExit(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<JpegError*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, err->message);
  std::longjmp(err->jump, 1);
}

extern "C" void JpegQuiet(j_common_ptr) {}

extern "C" void JpegProgressCheck(j_common_ptr cinfo) {
  auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
  if (d->is_decompressor && d->input_scan_number > kMaxJpegScans) {
    auto* err = reinterpret_cast<JpegError*>(cinfo->err);
    std::snprintf(err->message, sizeof err->message, "too many scans");
    std::longjmp(err->jump, 1);
  }
}

// Owns the decompression object so that it is released on every way out.
struct JpegState {
  jpeg_decompress_struct cinfo{};
  JpegError err{};
  JpegProgress progress{};
  bool created = false;
  ~JpegState() {
    if (created) jpeg_destroy_decompress(&cinfo);
  }
};

int JpegOrientation(j_decompress_ptr cinfo) {
  for (jpeg_saved_marker_ptr m = cinfo->marker_list; m; m = m->next) {
    if (m->marker != JPEG_APP0 + 1 || m->data_length < 6) continue;
    if (std::memcmp(m->data, "Exif\0\0", 6) != 0) continue;
    return ExifOrientationFromTiff(m->data + 6, m->data_length - 6);
  }
  return 1;
}

// The part that libjpeg may leave by longjmp: only this frame and libjpeg's
// own frames lie between setjmp and longjmp, and nothing here owns memory
// across a libjpeg call except through `state` and `out`, which live in the
// caller. Returns false with the library's message in `state.err.message`.
bool RunJpeg(JpegState& state, FILE* file, const std::string& path, const PictureDecodeOptions& options,
             DecodedPicture& out, int& orientation, std::vector<std::uint8_t>& icc) {
  j_decompress_ptr cinfo = &state.cinfo;
  cinfo->err = jpeg_std_error(&state.err.pub);
  state.err.pub.error_exit = JpegErrorExit;
  state.err.pub.output_message = JpegQuiet;
  if (setjmp(state.err.jump)) return false;

  jpeg_create_decompress(cinfo);
  state.created = true;
  state.progress.pub.progress_monitor = JpegProgressCheck;
  cinfo->progress = &state.progress.pub;
  jpeg_stdio_src(cinfo, file);
  jpeg_save_markers(cinfo, JPEG_APP0 + 1, 0xFFFF);
  jpeg_save_markers(cinfo, JPEG_APP0 + 2, 0xFFFF);  // ICC profile
  jpeg_read_header(cinfo, TRUE);

  CheckPixels(path, cinfo->image_width, cinfo->image_height, options);
  orientation = JpegOrientation(cinfo);
  const bool cmyk = cinfo->jpeg_color_space == JCS_CMYK || cinfo->jpeg_color_space == JCS_YCCK;
  if (JOCTET* profile = nullptr; !cmyk) {
    unsigned int profileSize = 0;
    if (jpeg_read_icc_profile(cinfo, &profile, &profileSize) && profile) {
      icc.assign(profile, profile + profileSize);
      std::free(profile);
    }
  }
  const bool turned = orientation >= 5;
  PictureSize full{int(cinfo->image_width), int(cinfo->image_height)};
  if (turned) std::swap(full.width, full.height);
  out.fullSize = full;

  // Reduced scale: the largest of 1/2, 1/4, 1/8 that keeps the decoded
  // picture at least as large as the target in both directions.
  unsigned denom = 1;
  if (options.targetSize) {
    if (auto t = options.targetSize(full); t && t->width > 0 && t->height > 0) {
      for (unsigned d : {8u, 4u, 2u}) {
        if (std::int64_t(t->width) * d <= full.width && std::int64_t(t->height) * d <= full.height) {
          denom = d;
          break;
        }
      }
    }
  }
  cinfo->scale_num = 1;
  cinfo->scale_denom = denom;
  cinfo->dct_method = JDCT_ISLOW;
  // The picture is averaged down afterwards in every reduced case, which
  // hides what the smoother chroma upsampling would add.
  if (denom > 1) cinfo->do_fancy_upsampling = FALSE;
  cinfo->out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGR;

  jpeg_start_decompress(cinfo);
  const int w = int(cinfo->output_width), h = int(cinfo->output_height);
  out.bitmap = gfx::Bitmap(w, h);
  if (!cmyk) {
    while (cinfo->output_scanline < cinfo->output_height) {
      JSAMPROW row = out.bitmap.Row(int(cinfo->output_scanline));
      jpeg_read_scanlines(cinfo, &row, 1);
    }
  } else {
    JSAMPARRAY buf = (*cinfo->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE,
                                                   JDIMENSION(w) * 4, 1);
    // Adobe writes CMYK inverted (a set byte means no ink), which is what
    // every CMYK JPEG in circulation follows.
    while (cinfo->output_scanline < cinfo->output_height) {
      const int y = int(cinfo->output_scanline);
      jpeg_read_scanlines(cinfo, buf, 1);
      const JSAMPLE* s = buf[0];
      std::uint8_t* d = out.bitmap.Row(y);
      for (int x = 0; x < w; ++x, s += 4, d += 3) {
        const unsigned k = s[3];
        d[0] = std::uint8_t((s[2] * k + 127) / 255);
        d[1] = std::uint8_t((s[1] * k + 127) / 255);
        d[2] = std::uint8_t((s[0] * k + 127) / 255);
      }
    }
  }
  // Whatever follows the last scan does not change the picture.
  jpeg_abort_decompress(cinfo);
  return true;
}

DecodedPicture DecodeJpeg(const std::string& path, const PictureDecodeOptions& options) {
  FilePtr file(std::fopen(path.c_str(), "rb"));
  if (!file) Fail(path, "cannot open the file");
  JpegState state;
  DecodedPicture out;
  int orientation = 1;
  std::vector<std::uint8_t> icc;
  if (!RunJpeg(state, file.get(), path, options, out, orientation, icc)) Fail(path, state.err.message);
  ConvertToSrgb(out.bitmap, icc.data(), icc.size());
  ApplyExifOrientation(orientation, out.bitmap, nullptr);
  return out;
}

// ---------------------------------------------------------------- GIF

struct GifCloser {
  void operator()(GifFileType* g) const {
    int err = 0;
    DGifCloseFile(g, &err);
  }
};

DecodedPicture DecodeGif(const std::string& path, const PictureDecodeOptions& options) {
  int err = 0;
  std::unique_ptr<GifFileType, GifCloser> gif(DGifOpenFileName(path.c_str(), &err));
  if (!gif) {
    const char* why = GifErrorString(err);
    Fail(path, why ? why : "not a GIF file");
  }
  GifFileType* g = gif.get();
  int transparent = NO_TRANSPARENT_COLOR;
  for (;;) {
    GifRecordType type;
    if (DGifGetRecordType(g, &type) == GIF_ERROR) Fail(path, "damaged GIF data");
    if (type == TERMINATE_RECORD_TYPE) Fail(path, "the GIF file holds no image");
    if (type == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* ext = nullptr;
      if (DGifGetExtension(g, &code, &ext) == GIF_ERROR) Fail(path, "damaged GIF extension");
      if (code == GRAPHICS_EXT_FUNC_CODE && ext && ext[0] >= 4) {
        GraphicsControlBlock gcb;
        if (DGifExtensionToGCB(ext[0], ext + 1, &gcb) == GIF_OK) transparent = gcb.TransparentColor;
      }
      while (ext) {
        if (DGifGetExtensionNext(g, &ext) == GIF_ERROR) Fail(path, "damaged GIF extension");
      }
      continue;
    }
    if (type != IMAGE_DESC_RECORD_TYPE) continue;

    if (DGifGetImageDesc(g) == GIF_ERROR) Fail(path, "damaged GIF image header");
    const GifImageDesc& d = g->Image;
    const ColorMapObject* map = d.ColorMap ? d.ColorMap : g->SColorMap;
    if (!map || !map->Colors || map->ColorCount <= 0) Fail(path, "GIF image without colours");
    CheckPixels(path, d.Width, d.Height, options);
    // The picture is the logical screen with the first image on it; an image
    // reaching beyond the screen widens it.
    const std::int64_t cw = std::max<std::int64_t>(g->SWidth, std::int64_t(d.Left) + d.Width);
    const std::int64_t ch = std::max<std::int64_t>(g->SHeight, std::int64_t(d.Top) + d.Height);
    CheckPixels(path, cw, ch, options);

    // Uncovered and transparent pixels take the file's background colour.
    gfx::Color back = 0;
    if (g->SColorMap && g->SBackGroundColor >= 0 && g->SBackGroundColor < g->SColorMap->ColorCount) {
      const GifColorType& c = g->SColorMap->Colors[g->SBackGroundColor];
      back = gfx::RGB(c.Red, c.Green, c.Blue);
    }
    DecodedPicture out;
    out.bitmap = gfx::Bitmap(int(cw), int(ch), back);
    out.fullSize = {int(cw), int(ch)};
    std::vector<GifPixelType> line(std::size_t(d.Width));
    auto putRow = [&](int row) {
      std::uint8_t* p = out.bitmap.Row(d.Top + row) + std::size_t(d.Left) * 3;
      for (int x = 0; x < d.Width; ++x, p += 3) {
        const int i = line[std::size_t(x)];
        if (i == transparent || i >= map->ColorCount) continue;
        p[0] = map->Colors[i].Blue;
        p[1] = map->Colors[i].Green;
        p[2] = map->Colors[i].Red;
      }
    };
    if (d.Interlace) {
      static const int start[] = {0, 4, 2, 1}, step[] = {8, 8, 4, 2};
      for (int pass = 0; pass < 4; ++pass)
        for (int row = start[pass]; row < d.Height; row += step[pass]) {
          if (DGifGetLine(g, line.data(), d.Width) == GIF_ERROR) Fail(path, "damaged GIF image data");
          putRow(row);
        }
    } else {
      for (int row = 0; row < d.Height; ++row) {
        if (DGifGetLine(g, line.data(), d.Width) == GIF_ERROR) Fail(path, "damaged GIF image data");
        putRow(row);
      }
    }
    return out;
  }
}

// ---------------------------------------------------------------- others

struct GErrorText {
  GError* error = nullptr;
  ~GErrorText() {
    if (error) g_error_free(error);
  }
  std::string Text(const char* fallback) const { return error && error->message ? error->message : fallback; }
};

std::uint32_t Le32(const unsigned char* p) {
  return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24);
}
unsigned Le16(const unsigned char* p) { return unsigned(p[0]) | (unsigned(p[1]) << 8); }

// Chooses the pixbuf loader from the file's first bytes (the extension only
// for Targa, which has no signature), and checks the few header fields that
// some loaders trust for buffer sizes before any loader sees the file. Only
// the formats the engine supports are let through; anything else is refused
// here rather than offered to every loader installed on the machine.
const char* PixbufLoaderFor(const std::string& path, FILE* file) {
  unsigned char h[64] = {};
  const std::size_t n = std::fread(h, 1, sizeof h, file);
  std::fseek(file, 0, SEEK_END);
  const long sizeLong = std::ftell(file);
  std::fseek(file, 0, SEEK_SET);
  const std::uint64_t size = sizeLong > 0 ? std::uint64_t(sizeLong) : 0;
  auto starts = [&](const char* magic, std::size_t len, std::size_t at = 0) {
    return n >= at + len && std::memcmp(h + at, magic, len) == 0;
  };
  if (starts("\x89PNG\r\n\x1a\n", 8)) return "png";
  if (starts("\xFF\xD8\xFF", 3)) return "jpeg";
  if (starts("GIF87a", 6) || starts("GIF89a", 6)) return "gif";
  if (starts("II*\0", 4) || starts("MM\0*", 4)) return "tiff";
  if (starts("RIFF", 4) && starts("WEBP", 4, 8)) return "webp";
  if (starts("/* XPM */", 9)) return "xpm";
  if (n >= 2 && h[0] == 'P' && h[1] >= '1' && h[1] <= '6') return "pnm";
  if (starts("BM", 2)) {
    // The information header's own size: 12 to 124 bytes in every version.
    if (n < 18) Fail(path, "damaged BMP header");
    const std::uint32_t infoSize = Le32(h + 14);
    if (infoSize < 12 || infoSize > 124 || 14 + std::uint64_t(infoSize) > size) Fail(path, "damaged BMP header");
    // The reader buffers everything up to the pixel data, so an offset past
    // the end of the file would have it allocate up to 4 GB for nothing.
    const std::uint32_t pixelOffset = Le32(h + 10);
    if (pixelOffset > size) Fail(path, "damaged BMP header");
    // A palette that runs past the start of the pixel data leaves the reader
    // a negative gap to skip, which it takes for a 4 GB buffer.
    if (n >= 50) {
      const bool core = infoSize == 12;
      const unsigned bits = core ? Le16(h + 24) : Le16(h + 28);
      const std::uint64_t used = core ? 0 : Le32(h + 46);
      const std::uint64_t colours = used != 0 ? used : bits <= 8 ? (std::uint64_t(1) << bits) : 0;
      if (bits <= 8 && 14 + std::uint64_t(infoSize) + colours * (core ? 3 : 4) > pixelOffset)
        Fail(path, "damaged BMP header");
    }
    return "bmp";
  }
  // Targa has no signature (and may begin like an icon): its extension decides.
  std::string ext;
  if (const std::size_t dot = path.find_last_of('.'); dot != std::string::npos && path.find('/', dot) == std::string::npos)
    for (char c : path.substr(dot + 1)) ext += char(std::tolower(static_cast<unsigned char>(c)));
  if (ext == "tga" || ext == "targa") return "tga";
  if (n >= 6 && h[0] == 0 && h[1] == 0 && (h[2] == 1 || h[2] == 2) && h[3] == 0) {
    // Icon directory: every entry must point inside the file.
    const unsigned count = Le16(h + 4);
    if (count == 0 || 6 + 16 * std::uint64_t(count) > size) Fail(path, "damaged icon directory");
    std::vector<unsigned char> dir(16 * std::size_t(count));
    std::fseek(file, 6, SEEK_SET);
    if (std::fread(dir.data(), 1, dir.size(), file) != dir.size()) Fail(path, "damaged icon directory");
    std::fseek(file, 0, SEEK_SET);
    for (unsigned i = 0; i < count; ++i) {
      const std::uint64_t bytes = Le32(&dir[16 * i + 8]), offset = Le32(&dir[16 * i + 12]);
      if (offset + 40 > size || bytes > size) Fail(path, "damaged icon directory");
    }
    return "ico";
  }
  if (starts("ftyp", 4, 4)) {
    // ISO media file: AVIF or HEIC by its brands.
    const std::uint32_t boxSize = (std::uint32_t(h[0]) << 24) | (std::uint32_t(h[1]) << 16) |
                                  (std::uint32_t(h[2]) << 8) | h[3];
    bool avif = false, heif = false;
    for (std::size_t at = 8; at + 4 <= std::min<std::size_t>(n, boxSize); at += at == 8 ? 8 : 4) {
      const std::string brand(reinterpret_cast<const char*>(h + at), 4);
      if (brand == "avif" || brand == "avis") avif = true;
      if (brand == "heic" || brand == "heix" || brand == "heim" || brand == "heis" || brand == "hevc" ||
          brand == "hevx" || brand == "mif1" || brand == "msf1")
        heif = true;
    }
    if (avif) return "avif";
    if (heif) return "heif/avif";
    Fail(path, "unknown picture format");
  }
  Fail(path, "unknown picture format");
}

std::uint32_t Be32(const unsigned char* p) {
  return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

// The HEIF and AVIF readers decode the whole picture before they tell its
// size, so the size is read here from the file's image extent properties
// ("ispe" boxes inside the top-level "meta" box; every image item has one).
// The largest extent counts; a file without any is refused.
void CheckIsoMediaExtents(const std::string& path, FILE* file, std::int64_t maxPixels) {
  std::fseek(file, 0, SEEK_END);
  const long fileSize = std::ftell(file);
  std::int64_t at = 0, largest = -1;
  int width = 0, height = 0;
  while (fileSize > 0 && at + 8 <= fileSize) {
    unsigned char head[16];
    std::fseek(file, long(at), SEEK_SET);
    if (std::fread(head, 1, 8, file) != 8) break;
    std::int64_t size = Be32(head), headSize = 8;
    if (size == 1) {
      if (std::fread(head + 8, 1, 8, file) != 8) break;
      size = (std::int64_t(Be32(head + 8)) << 32) | Be32(head + 12);
      headSize = 16;
    } else if (size == 0) {
      size = fileSize - at;
    }
    if (size < headSize || size > fileSize - at) break;
    if (std::memcmp(head + 4, "meta", 4) == 0) {
      constexpr std::int64_t kLongestMeta = 4 << 20;
      std::vector<unsigned char> meta(std::size_t(std::min(size - headSize, kLongestMeta)));
      if (std::fread(meta.data(), 1, meta.size(), file) != meta.size()) break;
      for (std::size_t i = 4; i + 16 <= meta.size(); ++i) {
        if (std::memcmp(&meta[i], "ispe", 4) != 0 || Be32(&meta[i - 4]) != 20) continue;
        const std::uint32_t w = Be32(&meta[i + 8]), h = Be32(&meta[i + 12]);
        if (std::int64_t(w) * h > largest) largest = std::int64_t(w) * h, width = int(w), height = int(h);
      }
      break;
    }
    at += size;
  }
  std::fseek(file, 0, SEEK_SET);
  if (largest < 0) Fail(path, "the picture's size could not be read before decoding");
  if (largest == 0 || largest > maxPixels)
    Fail(path, "picture is too large (" + std::to_string(width) + " x " + std::to_string(height) + ")");
}

// The ICC profile of a WebP file (its "ICCP" chunk) or of an AVIF or HEIF
// file (a "colr" property of type "prof" in the top-level "meta" box), for
// the loaders that decode these formats without telling the profile.
std::vector<std::uint8_t> ProfileFromFile(const std::string& path, const char* type) {
  FilePtr file(std::fopen(path.c_str(), "rb"));
  std::vector<std::uint8_t> none;
  if (!file) return none;
  std::fseek(file.get(), 0, SEEK_END);
  const long fileSize = std::ftell(file.get());
  std::fseek(file.get(), 0, SEEK_SET);
  if (fileSize < 16) return none;
  auto readAt = [&](std::int64_t at, std::size_t n) {
    std::vector<std::uint8_t> b(n);
    std::fseek(file.get(), long(at), SEEK_SET);
    if (std::fread(b.data(), 1, n, file.get()) != n) b.clear();
    return b;
  };
  if (std::strcmp(type, "webp") == 0) {
    for (std::int64_t at = 12; at + 8 <= fileSize;) {
      const auto head = readAt(at, 8);
      if (head.empty()) break;
      const std::int64_t size = Le32(head.data() + 4);
      if (size > fileSize - at - 8) break;
      if (std::memcmp(head.data(), "ICCP", 4) == 0) return readAt(at + 8, std::size_t(size));
      at += 8 + size + (size & 1);
    }
    return none;
  }
  for (std::int64_t at = 0; at + 8 <= fileSize;) {
    const auto head = readAt(at, 8);
    if (head.empty()) break;
    const std::int64_t size = Be32(head.data());
    if (size < 8 || size > fileSize - at) break;
    if (std::memcmp(head.data() + 4, "meta", 4) == 0) {
      constexpr std::int64_t kLongestMeta = 4 << 20;
      const auto meta = readAt(at + 8, std::size_t(std::min(size - 8, kLongestMeta)));
      for (std::size_t i = 4; i + 8 <= meta.size(); ++i) {
        if (std::memcmp(&meta[i], "colr", 4) != 0 || std::memcmp(&meta[i + 4], "prof", 4) != 0) continue;
        const std::uint32_t boxSize = Be32(&meta[i - 4]);
        if (boxSize < 12 || i - 4 + boxSize > meta.size()) continue;
        return std::vector<std::uint8_t>(meta.begin() + long(i + 8), meta.begin() + long(i - 4 + boxSize));
      }
      break;
    }
    at += size;
  }
  return none;
}

struct LoaderState {
  std::int64_t maxPixels = 0;
  int width = 0, height = 0;
  bool sized = false;  // the loader told the size before making the picture
  bool tooLarge = false;
  std::vector<bool> rowsDone;  // rows the loader has filled in
};

// The picture is allocated (some loaders have filled it already by now).
extern "C" void OnAreaPrepared(GdkPixbufLoader* loader, gpointer data) {
  GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
  if (pixbuf)
    static_cast<LoaderState*>(data)->rowsDone.assign(std::size_t(std::max(0, gdk_pixbuf_get_height(pixbuf))), false);
}

extern "C" void OnAreaUpdated(GdkPixbufLoader*, gint, gint y, gint, gint height, gpointer data) {
  auto& rows = static_cast<LoaderState*>(data)->rowsDone;
  for (gint r = std::max(0, y); r < y + height && std::size_t(r) < rows.size(); ++r) rows[std::size_t(r)] = true;
}

extern "C" void OnSizePrepared(GdkPixbufLoader* loader, gint width, gint height, gpointer data) {
  auto* state = static_cast<LoaderState*>(data);
  state->width = width;
  state->height = height;
  state->sized = true;
  state->tooLarge = width <= 0 || height <= 0 || std::int64_t(width) * height > state->maxPixels;
  // A zero size tells the loader to stop before it allocates the picture.
  if (state->tooLarge) gdk_pixbuf_loader_set_size(loader, 0, 0);
}

struct LoaderCloser {
  void operator()(GdkPixbufLoader* loader) const {
    gdk_pixbuf_loader_close(loader, nullptr);  // does nothing when closed already
    g_object_unref(loader);
  }
};

// Decodes with the loader of the chosen type alone: content that some other
// loader would take (an SVG named ".tga") fails here. Every loader tells the
// declared size before it allocates the picture, some only when closed (TIFF
// and the ISO media loaders read the whole file first); a picture over the
// limit is refused at that moment, and one whose size was never told is
// refused as well. So is a picture some of whose rows were never filled in.
GdkPixbuf* LoadWithPixbufLoader(const std::string& path, const PictureDecodeOptions& options, const char*& type) {
  FilePtr file(std::fopen(path.c_str(), "rb"));
  if (!file) Fail(path, "cannot open the file");
  type = PixbufLoaderFor(path, file.get());
  if (std::strcmp(type, "avif") == 0 || std::strcmp(type, "heif/avif") == 0)
    CheckIsoMediaExtents(path, file.get(), options.maxPixels);
  GErrorText err;
  std::unique_ptr<GdkPixbufLoader, LoaderCloser> loader(gdk_pixbuf_loader_new_with_type(type, &err.error));
  if (!loader) Fail(path, err.Text("no reader for this picture format"));
  LoaderState state;
  state.maxPixels = options.maxPixels;
  g_signal_connect(loader.get(), "size-prepared", G_CALLBACK(OnSizePrepared), &state);
  g_signal_connect(loader.get(), "area-prepared", G_CALLBACK(OnAreaPrepared), &state);
  g_signal_connect(loader.get(), "area-updated", G_CALLBACK(OnAreaUpdated), &state);

  std::vector<guchar> chunk(64 * 1024);
  GErrorText writeError;
  bool written = true;
  while (written && !state.tooLarge) {
    const std::size_t got = std::fread(chunk.data(), 1, chunk.size(), file.get());
    if (got == 0) break;
    written = gdk_pixbuf_loader_write(loader.get(), chunk.data(), got, &writeError.error);
  }
  GErrorText closeError;
  const bool closed = gdk_pixbuf_loader_close(loader.get(), &closeError.error);
  if (state.tooLarge)
    Fail(path, "picture is too large (" + std::to_string(state.width) + " x " + std::to_string(state.height) + ")");
  if (!written) Fail(path, writeError.Text("cannot decode the picture"));
  if (!closed) Fail(path, closeError.Text("cannot decode the picture"));
  GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader.get());
  if (!pixbuf) Fail(path, "cannot decode the picture");
  if (!state.sized) Fail(path, "the picture's size could not be read before decoding");
  // A file cut short: loaders that fill the picture row by row may end
  // without an error, with rows never written. (Loaders that decode only at
  // the end report no rows and fail on a short file themselves.)
  const auto& rows = state.rowsDone;
  if (std::find(rows.begin(), rows.end(), true) != rows.end() && std::find(rows.begin(), rows.end(), false) != rows.end())
    Fail(path, "the picture is cut off");
  return GDK_PIXBUF(g_object_ref(pixbuf));
}

DecodedPicture DecodeWithPixbuf(const std::string& path, const PictureDecodeOptions& options) {
  const char* type = "";
  std::unique_ptr<GdkPixbuf, decltype(&g_object_unref)> pixbuf(LoadWithPixbufLoader(path, options, type),
                                                               g_object_unref);
  GdkPixbuf* pb = pixbuf.get();
  if (gdk_pixbuf_get_colorspace(pb) != GDK_COLORSPACE_RGB || gdk_pixbuf_get_bits_per_sample(pb) != 8)
    Fail(path, "unsupported pixel layout");
  const int pw = gdk_pixbuf_get_width(pb), ph = gdk_pixbuf_get_height(pb);
  CheckPixels(path, pw, ph, options);
  const int channels = gdk_pixbuf_get_n_channels(pb);
  const bool hasAlpha = gdk_pixbuf_get_has_alpha(pb);
  if (channels < (hasAlpha ? 4 : 3)) Fail(path, "unsupported pixel layout");
  const int rowstride = gdk_pixbuf_get_rowstride(pb);
  const guchar* pixels = gdk_pixbuf_read_pixels(pb);

  DecodedPicture out;
  out.bitmap = gfx::Bitmap(pw, ph);
  if (hasAlpha) out.alpha.resize(std::size_t(pw) * std::size_t(ph));
  for (int y = 0; y < ph; ++y) {
    const guchar* s = pixels + std::size_t(y) * rowstride;
    std::uint8_t* d = out.bitmap.Row(y);
    std::uint8_t* a = hasAlpha ? out.alpha.data() + std::size_t(y) * pw : nullptr;
    for (int x = 0; x < pw; ++x, s += channels, d += 3) {
      d[0] = s[2];
      d[1] = s[1];
      d[2] = s[0];
      if (a) a[x] = s[3];
    }
  }
  if (const gchar* profile = gdk_pixbuf_get_option(pb, "icc-profile")) {
    gsize size = 0;
    std::unique_ptr<guchar, decltype(&g_free)> icc(g_base64_decode(profile, &size), g_free);
    ConvertToSrgb(out.bitmap, icc.get(), size);
  } else if (std::strcmp(type, "webp") == 0 || std::strcmp(type, "avif") == 0 ||
             std::strcmp(type, "heif/avif") == 0) {
    const auto icc = ProfileFromFile(path, type);
    ConvertToSrgb(out.bitmap, icc.data(), icc.size());
  }
  int orientation = 1;
  if (const gchar* o = gdk_pixbuf_get_option(pb, "orientation")) orientation = std::atoi(o);
  ApplyExifOrientation(orientation, out.bitmap, hasAlpha ? &out.alpha : nullptr);
  out.fullSize = {out.bitmap.Width(), out.bitmap.Height()};
  return out;
}

class LinuxPictureDecoder : public PictureDecoder {
 public:
  DecodedPicture Decode(const std::string& path, PictureFormat format,
                        const PictureDecodeOptions& options) override {
    switch (format) {
      case PictureFormat::Jpeg: return DecodeJpeg(path, options);
      case PictureFormat::Gif: return DecodeGif(path, options);
      case PictureFormat::Other: break;
    }
    return DecodeWithPixbuf(path, options);
  }
};

}  // namespace

std::unique_ptr<PictureDecoder> MakePictureDecoder() { return std::make_unique<LinuxPictureDecoder>(); }

}  // namespace platform::linuxos
