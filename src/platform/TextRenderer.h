// Text service: measures and draws text into a gfx::Bitmap with a clear
// background (only the letters change pixels), anti-aliased. Font sizes are
// points at 96 dots per inch, so a size maps to the same pixel height as on
// Windows. Font names the system lacks fall back to a similar face (a
// sans-serif one when nothing closer exists). A renderer is used by one
// thread: the installed one by the main thread, one made by ForOtherThread
// by the thread that asked for it.
#pragma once

#include <memory>
#include <string>

#include "gfx/Bitmap.h"

namespace platform {

struct TextFont {
  std::string name = "MS Sans Serif";
  int size = 8;  // points; 0 or less means the default 8
  gfx::Color color = 0;
  bool bold = false;
  bool italic = false;
  bool underline = false;
  bool strikeout = false;
};

struct TextExtent {
  int width = 0;   // advance width of the text
  int height = 0;  // line height (ascent + descent) times the number of lines
  friend bool operator==(const TextExtent&, const TextExtent&) = default;
};

class TextRenderer {
 public:
  virtual ~TextRenderer() = default;

  // Size of `text` (UTF-8) in `font`. With wrapWidth > 0 lines are broken at
  // word boundaries to fit that width; otherwise only explicit line breaks
  // start new lines.
  virtual TextExtent Measure(const TextFont& font, const std::string& text, int wrapWidth = 0) = 0;

  // Draws `text` with the top-left of its line box at (x, y) of `target`,
  // blending the font colour by each pixel's coverage. Pixels outside the
  // target (and outside `clip` when given, in target coordinates) are never
  // touched.
  virtual void Draw(gfx::Bitmap& target, int x, int y, const TextFont& font,
                    const std::string& text, int wrapWidth = 0,
                    const gfx::Rect* clip = nullptr) = 0;

  // A renderer of its own for another thread, sharing nothing with this one
  // that is not safe to share, and drawing the same pixels. None when the
  // backend cannot draw text off the main thread.
  virtual std::unique_ptr<TextRenderer> ForOtherThread() { return nullptr; }
};

}  // namespace platform
