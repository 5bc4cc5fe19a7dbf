// Captions made from a format: "%date% - %caption%" and the like.
#pragma once

#include <string>

namespace show {

// What the fields of a caption format stand for.
struct CaptionFields {
  std::string caption;  // %caption%: the caption the picture would have without a format
  std::string name;     // %name%: the file name without its extension
  std::string date;     // %date%: the day the photo was taken (or the file last changed)
  std::string folder;   // %folder%: the name of the folder the file lies in
};

// Replaces every field of `format` by its text. Anything else, a "%" that
// starts no known field included, stays as written.
std::string ExpandCaptionFormat(const std::string& format, const CaptionFields& fields);

// The fields of the picture file at `path` (UTF-8) whose caption without a
// format is `caption`. The date is the EXIF date taken, else the file's
// modification date, in the system's short date format; empty when neither
// can be read.
CaptionFields CaptionFieldsOf(const std::string& path, const std::string& caption);

}  // namespace show
