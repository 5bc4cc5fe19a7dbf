// Picture decoding service: turns a picture file into an upright 24-bit
// bitmap (plus an alpha plane when the format carries transparency), which
// the composition then sizes, flattens and places.
//
// The caller chooses the decoder by the file's extension (JPEG, GIF, or
// "anything else", which the backend recognises by content). Every decoder
// refuses pictures above a pixel limit before allocating their pixels, reads
// only the first image of an animated file, and applies the EXIF orientation
// where the file and the format's reader expose one.
//
// Failures (missing file, unknown format, damaged or truncated data, too
// large) are reported as PictureDecodeError; nothing is ever half-returned.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "gfx/Bitmap.h"

namespace platform {

enum class PictureFormat {
  Jpeg,   // libjpeg-style decoder; can decode at 1/2, 1/4 or 1/8 scale
  Gif,    // first image of the file
  Other,  // every other format the system reads, recognised by content
};

struct PictureSize {
  int width = 0;
  int height = 0;
  friend bool operator==(const PictureSize&, const PictureSize&) = default;
};

// Well above any camera, far below what would exhaust memory.
inline constexpr std::int64_t kDefaultPictureMaxPixels = 200'000'000;

struct PictureDecodeOptions {
  // Pictures with more pixels than this (as declared by the file, before
  // decoding) are refused.
  std::int64_t maxPixels = kDefaultPictureMaxPixels;
  // Optional: given the upright full size of the picture, the size it will
  // finally be scaled to (by an area average). A decoder that can decode at
  // a reduced scale picks the smallest scale that stays at least as large as
  // that target in both directions, so the result may be smaller than the
  // full size (see DecodedPicture::fullSize). Return nullopt for "full size".
  std::function<std::optional<PictureSize>(PictureSize fullSize)> targetSize;
};

struct DecodedPicture {
  gfx::Bitmap bitmap;  // upright
  // Empty for opaque pictures; otherwise one byte per pixel, row after row
  // without padding (width * height), 0 = transparent, 255 = opaque, not
  // premultiplied into the bitmap's colours.
  std::vector<std::uint8_t> alpha;
  // Upright size of the picture as stored in the file. Equals the bitmap's
  // size unless the decoder used a reduced scale.
  PictureSize fullSize;

  bool HasAlpha() const { return !alpha.empty(); }
  bool Reduced() const {
    return fullSize.width != bitmap.Width() || fullSize.height != bitmap.Height();
  }
};

class PictureDecodeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class PictureDecoder {
 public:
  virtual ~PictureDecoder() = default;
  // Decodes `path` (UTF-8) with the decoder for `format`. Throws
  // PictureDecodeError on any failure.
  virtual DecodedPicture Decode(const std::string& path, PictureFormat format,
                                const PictureDecodeOptions& options = {}) = 0;
};

// EXIF orientation (1..8) applied to a bitmap and its optional alpha plane:
// returns the picture as it is meant to be seen. Values outside 2..8 leave it
// as it is. Shared by every backend.
void ApplyExifOrientation(int orientation, gfx::Bitmap& bitmap, std::vector<std::uint8_t>* alpha);

// Reads the orientation tag from the payload of an EXIF block (the bytes
// after the "Exif\0\0" marker: a TIFF header and its directories). Returns 1
// when there is none or the data is damaged. Never reads outside `size`.
int ExifOrientationFromTiff(const std::uint8_t* data, std::size_t size);

// The date a photo was taken, from the EXIF data of a TIFF header and its
// directories (the bytes after a JPEG's "Exif\0\0" marker, or a TIFF file):
// DateTimeOriginal, else the directory's DateTime. Never reads outside
// `size`; nullopt when there is none or it is damaged.
struct PhotoDate {
  int year = 0, month = 0, day = 0;
  friend bool operator==(const PhotoDate&, const PhotoDate&) = default;
};
std::optional<PhotoDate> ExifDateFromTiff(const std::uint8_t* data, std::size_t size);
// The same, from a picture file: JPEG (APP1 "Exif"), TIFF, PNG ("eXIf") and
// WebP ("EXIF") files are searched; other files have none.
std::optional<PhotoDate> ExifDateFromFile(const std::string& path);

// Whether an embedded ICC profile describes sRGB itself: an RGB matrix/curve
// profile whose colorants match sRGB's (adapted to D50) and whose tone curves
// follow sRGB's within a fraction of one 8-bit step. Such pictures, like
// pictures without a profile, are shown byte for byte as decoded. Damaged or
// truncated profile data counts as "not sRGB" (the backend then decides
// whether it can convert at all). Never reads outside `size`.
bool IsSrgbProfile(const std::uint8_t* icc, std::size_t size);

}  // namespace platform
