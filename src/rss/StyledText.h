// The feed list's anti-aliased text: lines drawn in named font styles
// (gradients, shadows, alpha, blur) by the engine's raster over the
// platform's text renderer, and a text block that scrolls its lines upward
// while it is active.
//
// A line that begins with a tag such as "<Title1>" is drawn in the style of
// that name (names match without regard to case); other lines, and lines
// whose tag names no style, use the block's default font.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "gfx/Bitmap.h"
#include "gfx/Geometry.h"

namespace rss {

struct TextStyle {
  std::string name;
  std::string font = "Verdana";
  int px = 12;  // font height in pixels
  bool bold = false;
  bool italic = false;
  gfx::Color color = 0xFFFFFF;
  // Top-to-bottom gradient from `gradientFrom` to `gradientTo`, when on.
  bool gradient = false;
  gfx::Color gradientFrom = 0xFFFFFF;
  gfx::Color gradientTo = 0xFFFFFF;
  bool shadow = false;
  int shadowX = 1, shadowY = 1;
  int shadowBlur = 0;    // 0..100
  int shadowAlpha = 70;  // percent
  gfx::Color shadowColor = 0;
  int alpha = 100;  // percent
  int blur = 0;     // 0..100
};

// The two style tables of the feed list window: its header block and its
// item list block.
const std::vector<TextStyle>& HeaderStyles();
const std::vector<TextStyle>& ListStyles();

// The style named by the tag at the start of `line` (its text after the tag
// in `text`), or null (then `text` is the whole line).
const TextStyle* StyleOfLine(const std::vector<TextStyle>& styles, std::string_view line, std::string& text);

// Draws one line of `text` with its top-left at (x, y) of `target`, only
// inside `clip`. Returns the height the line takes (its row, before the
// block's row pitch).
int DrawStyledLine(gfx::Bitmap& target, int x, int y, const TextStyle& style, const std::string& text,
                   const gfx::Rect& clip);
// The height of the line as DrawStyledLine draws it.
int StyledLineHeight(const TextStyle& style, const std::string& text);

// A block of styled lines (the header and the list of the feed window).
class StyledTextBlock {
 public:
  explicit StyledTextBlock(const std::vector<TextStyle>& styles) : styles_(&styles) {}

  gfx::Rect bounds;  // in the window's client coordinates
  std::vector<std::string> lines;
  // Scrolling: the offset grows by one pixel per scroll step while active;
  // the text starts over `TailSpace` pixels after its end.
  static constexpr int ScrollDelayMs = 30;
  static constexpr int TailSpace = 80;
  // Extra space between rows, in percent of the font height.
  static constexpr int RowPitch = 50;
  bool active = false;
  int scrollOffset = 0;

  void SetLines(std::vector<std::string> newLines);
  // One scroll step (wraps at the end of the text and its tail).
  void ScrollStep();
  // Height of all lines with their row spacing.
  int ContentHeight() const;
  void Draw(gfx::Bitmap& target) const;

 private:
  int RowHeight(const std::string& line) const;
  const std::vector<TextStyle>* styles_;
};

}  // namespace rss
