/*
 * Draws single lines of text with shadow, soft edge and gradient, and stacks them into scrolling
 * blocks. A line may begin with a style name in angle brackets; StyleOfLine splits it off, and
 * lines without a known one use the default style. DrawStyledLine has the platform renderer draw
 * white letters on black, reads them as a coverage mask, and blends shadow and letters into the
 * target through that mask. StyledTextBlock uses the same measured row heights for layout and for
 * the scroll period, so the repeated text joins up.
 */
#include "rss/StyledText.h"

#include <algorithm>

#include "platform/Service.h"
#include "platform/TextRenderer.h"
#include "util/Text.h"

namespace rss {

namespace {

TextStyle Style(std::string name, std::string font, int px) {
  TextStyle s;
  s.name = std::move(name);
  s.font = std::move(font);
  s.px = px;
  return s;
}

// The header block's styles and the list block's differ in fonts and in a
// few effects; everything else is shared.
std::vector<TextStyle> MakeStyles(bool header) {
  // StyleOfLine looks styles up by name, ignoring letter case, so "text3" below also answers to
  // "<Text3>".
  std::vector<TextStyle> styles;

  TextStyle title1 = Style("Title1", "Arial", 19);
  title1.bold = true;
  title1.color = 0xFFFFFF;
  title1.shadow = true;
  // Alpha is a percentage: Paint multiplies the coverage by it and divides by 100.
  title1.alpha = 80;
  title1.blur = 1;
  if (header) {
    title1.gradient = true;
    title1.gradientFrom = 0xFFFFFF;
    title1.gradientTo = gfx::RGB(0xC6, 0xC6, 0xC6);
  }
  styles.push_back(title1);

  TextStyle text1 = Style("Text1", header ? "Verdana" : "Arial", 13);
  text1.color = gfx::RGB(0xF7, 0xF7, 0xF7);
  // The shadow values are set but the shadow is not switched on.
  text1.shadow = false;
  text1.shadowBlur = 10;
  text1.shadowAlpha = 90;
  text1.shadowColor = gfx::RGB(0x61, 0x61, 0x61);
  text1.gradientFrom = gfx::RGB(0xFA, 0xFA, 0xFA);
  if (header) {
    text1.gradient = true;
    text1.gradientTo = gfx::RGB(0xAD, 0xAD, 0xAD);
    text1.alpha = 95;
  } else {
    text1.gradient = false;
    text1.gradientTo = gfx::RGB(0xCA, 0xCA, 0xCA);
  }
  styles.push_back(text1);

  TextStyle text2 = Style("Text2", header ? "MS PGothic" : "Arial", 11);
  text2.italic = true;
  text2.color = gfx::RGB(0xF3, 0xF3, 0xF3);
  text2.shadowX = 0;
  text2.alpha = 90;
  styles.push_back(text2);

  TextStyle text3 = Style("text3", header ? "Verdana" : "Arial", 15);
  text3.bold = true;
  text3.color = 0xFFFFFF;
  text3.shadow = true;
  // The blur is divided by 20 to get a radius in pixels, so 60 gives a radius of 3.
  text3.shadowBlur = 60;
  text3.gradient = true;
  text3.gradientFrom = 0xFFFFFF;
  text3.gradientTo = gfx::RGB(0xD0, 0xD0, 0xD0);
  styles.push_back(text3);

  styles.push_back(Style("line", "Small Fonts", 3));
  return styles;
}

// The blocks' default font for lines without a style of their own.
const TextStyle& DefaultStyle() {
  static const TextStyle style = Style("", "Verdana", 12);
  return style;
}

// Pixels become points by a factor of three quarters: 19 px is 14.25 and rounds to 14, 13 px is
// 9.75 and rounds to 10. The colour is white for every style because the drawn letters serve only
// as coverage; the style's own colour is applied in Paint.
platform::TextFont FontOf(const TextStyle& s) {
  platform::TextFont f;
  f.name = s.font;
  // The renderer takes points at 96 dots per inch.
  f.size = std::max(1, gfx::RoundHalfEven(s.px * 72.0 / 96.0));
  f.bold = s.bold;
  f.italic = s.italic;
  f.color = 0xFFFFFF;
  return f;
}

// One channel of coverage, 0..255, row after row.
struct Mask {
  int w = 0, h = 0;
  std::vector<std::uint8_t> a;
  std::uint8_t At(int x, int y) const { return a[std::size_t(y) * std::size_t(w) + std::size_t(x)]; }
};

// A box blur of the given radius, horizontal then vertical.
Mask BoxBlur(const Mask& in, int radius) {
  if (radius <= 0 || in.w == 0 || in.h == 0) return in;
  Mask tmp = in, out = in;
  // Two passes with a running sum keep the cost per pixel the same for any radius. Pixels outside
  // the mask count as 0 but stay in the divisor, so a row of 0, 255, 0 with radius 1 becomes 85,
  // 85, 85.
  const int span = 2 * radius + 1;
  for (int y = 0; y < in.h; ++y) {
    int sum = 0;
    for (int x = -radius; x <= radius; ++x) sum += (x >= 0 && x < in.w) ? in.At(x, y) : 0;
    for (int x = 0; x < in.w; ++x) {
      tmp.a[std::size_t(y) * std::size_t(in.w) + std::size_t(x)] = std::uint8_t(sum / span);
      // Moves the window one pixel on for the next column: one value enters on the right and one
      // leaves on the left, each only if it lies inside the mask.
      const int add = x + radius + 1, drop = x - radius;
      if (add < in.w) sum += in.At(add, y);
      if (drop >= 0) sum -= in.At(drop, y);
    }
  }
  for (int x = 0; x < in.w; ++x) {
    int sum = 0;
    // The vertical pass must read the result of the horizontal one, not the input, or the blur
    // would run in one direction only.
    for (int y = -radius; y <= radius; ++y) sum += (y >= 0 && y < in.h) ? tmp.At(x, y) : 0;
    for (int y = 0; y < in.h; ++y) {
      out.a[std::size_t(y) * std::size_t(in.w) + std::size_t(x)] = std::uint8_t(sum / span);
      const int add = y + radius + 1, drop = y - radius;
      if (add < in.h) sum += tmp.At(x, add);
      if (drop >= 0) sum -= tmp.At(x, drop);
    }
  }
  return out;
}

// Gives a at num 0 and b at num equal to den. The division truncates: from 255 to 198 at 9 of 18
// the step is -28.5, cut to -28, giving 227.
int Mix(int a, int b, int num, int den) { return den <= 0 ? a : a + (b - a) * num / den; }

// Blends `color` into `target` at (x0, y0) by the mask's coverage times
// `percent`, inside `clip`. `rowColor`, when given, gives the colour of each
// mask row instead.
template <typename RowColor>
void Paint(gfx::Bitmap& target, const Mask& m, int x0, int y0, int percent, const gfx::Rect& clip,
           RowColor rowColor) {
  // Cutting to the mask, the clip and the bitmap at once keeps every mask and pixel access below
  // in range, even for a negative x0 or y0.
  const gfx::Rect area = gfx::Rect{x0, y0, x0 + m.w, y0 + m.h}.Intersect(clip).Intersect(target.Bounds());
  if (area.IsEmpty() || percent <= 0) return;
  for (int y = area.Top; y < area.Bottom; ++y) {
    const gfx::Color c = rowColor(y - y0);
    const int r = gfx::RedOf(c), g = gfx::GreenOf(c), b = gfx::BlueOf(c);
    // Pixels are three bytes each, in the order blue, green, red.
    std::uint8_t* d = target.Row(y) + 3 * area.Left;
    for (int x = area.Left; x < area.Right; ++x, d += 3) {
      // Full coverage at 80 percent gives 255 * 80 / 100 = 204, so white over black comes out as
      // 204.
      const int cov = m.At(x - x0, y - y0) * percent / 100;
      if (cov == 0) continue;
      d[0] = std::uint8_t(d[0] + (b - d[0]) * cov / 255);
      d[1] = std::uint8_t(d[1] + (g - d[1]) * cov / 255);
      d[2] = std::uint8_t(d[2] + (r - d[2]) * cov / 255);
    }
  }
}

// The margin around the letters that blur and shadow may reach.
int Margin(const TextStyle& s) { return 2 + s.shadowBlur / 20 + std::max(std::abs(s.shadowX), std::abs(s.shadowY)); }

}  // namespace

// Built on the first call and kept until the program ends, so the style pointers StyleOfLine
// returns into this list stay valid.
const std::vector<TextStyle>& HeaderStyles() {
  static const std::vector<TextStyle> styles = MakeStyles(true);
  return styles;
}

const std::vector<TextStyle>& ListStyles() {
  static const std::vector<TextStyle> styles = MakeStyles(false);
  return styles;
}

const TextStyle* StyleOfLine(const std::vector<TextStyle>& styles, std::string_view line, std::string& text) {
  // The whole line is the default result, so an unknown tag is shown as written: "<Title1>News"
  // gives the style and "News", while "<b>News" gives null and stays complete.
  text.assign(line);
  if (line.empty() || line[0] != '<') return nullptr;
  const std::size_t close = line.find('>');
  if (close == std::string_view::npos) return nullptr;
  const std::string_view name = line.substr(1, close - 1);
  for (const TextStyle& s : styles) {
    if (util::EqualsNoCase(s.name, name)) {
      text.assign(line.substr(close + 1));
      return &s;
    }
  }
  return nullptr;
}

int StyledLineHeight(const TextStyle& style, const std::string& text) {
  // Without a renderer the nominal size stands in, so layout and scrolling still have heights to
  // work with.
  if (!platform::Service<platform::TextRenderer>::Installed()) return style.px;
  auto& renderer = platform::Service<platform::TextRenderer>::Get();
  // An empty line is measured as a space and so keeps the height of a text line.
  const platform::TextExtent e = renderer.Measure(FontOf(style), text.empty() ? " " : text);
  return std::max(e.height, 1);
}

int DrawStyledLine(gfx::Bitmap& target, int x, int y, const TextStyle& style, const std::string& text,
                   const gfx::Rect& clip) {
  const int height = StyledLineHeight(style, text);
  // The height is returned even when nothing is drawn, so a caller can advance by it in either
  // case.
  if (text.empty() || !platform::Service<platform::TextRenderer>::Installed()) return height;
  auto& renderer = platform::Service<platform::TextRenderer>::Get();
  const platform::TextFont font = FontOf(style);
  const platform::TextExtent e = renderer.Measure(font, text);
  // Room on all sides of the letters for the blurred edge and the shifted shadow. The mask
  // includes it, which is why painting starts at x and y minus the margin.
  const int margin = Margin(style);
  // Only the part of the line that can reach the clip is drawn.
  const gfx::Rect reach = gfx::Rect{x - margin, y - margin, x + e.width + margin, y + e.height + margin}
                              .Intersect(clip)
                              .Intersect(target.Bounds());
  if (reach.IsEmpty()) return height;

  // The letters' coverage: white letters on black.
  gfx::Bitmap letters(e.width + 2 * margin, e.height + 2 * margin, 0);
  renderer.Draw(letters, margin, margin, font, text);
  Mask mask;
  mask.w = letters.Width();
  mask.h = letters.Height();
  mask.a.resize(std::size_t(mask.w) * std::size_t(mask.h));
  for (int yy = 0; yy < mask.h; ++yy) {
    const std::uint8_t* row = letters.Row(yy);
    // The letters are white on black, so the middle byte, green, serves as the coverage.
    for (int xx = 0; xx < mask.w; ++xx) mask.a[std::size_t(yy) * std::size_t(mask.w) + std::size_t(xx)] = row[3 * xx + 1];
  }
  if (style.blur > 0) {
    // A soft edge: the sharp letters mixed with a blurred copy.
    const Mask soft = BoxBlur(mask, 1);
    // A blur of 1 mixes in 37 percent of the soft copy; from 10 upwards the soft copy replaces the
    // sharp letters entirely.
    const int weight = std::min(100, 30 + style.blur * 7);
    for (std::size_t i = 0; i < mask.a.size(); ++i) mask.a[i] = std::uint8_t(Mix(mask.a[i], soft.a[i], weight, 100));
  }
  const int left = x - margin, top = y - margin;
  // The shadow is painted first so that the letters cover it. It is made from the mask after
  // softening.
  if (style.shadow) {
    const Mask shadow = BoxBlur(mask, style.shadowBlur / 20);
    Paint(target, shadow, left + style.shadowX, top + style.shadowY, style.shadowAlpha, clip,
          [&](int) { return style.shadowColor; });
  }
  // The gradient runs over the letters' line box, top to bottom.
  const int last = std::max(1, e.height - 1);
  Paint(target, mask, left, top, style.alpha, clip, [&](int row) -> gfx::Color {
    if (!style.gradient) return style.color;
    // Mask rows start a margin above the line box, so the margin is subtracted and rows outside
    // the box take the nearest end colour. At a height of 19, last is 18 and box row 9 lies
    // halfway.
    const int t = std::clamp(row - margin, 0, last);
    const gfx::Color a = style.gradientFrom, b = style.gradientTo;
    return gfx::RGB(Mix(gfx::RedOf(a), gfx::RedOf(b), t, last), Mix(gfx::GreenOf(a), gfx::GreenOf(b), t, last),
                    Mix(gfx::BlueOf(a), gfx::BlueOf(b), t, last));
  });
  return height;
}

void StyledTextBlock::SetLines(std::vector<std::string> newLines) {
  lines = std::move(newLines);
  // An offset from the old text could lie beyond the new text's period.
  scrollOffset = 0;
}

int StyledTextBlock::RowHeight(const std::string& line) const {
  std::string text;
  const TextStyle* s = StyleOfLine(*styles_, line, text);
  const TextStyle& style = s ? *s : DefaultStyle();
  // Adds half of the RowPitch percentage of the pixel size as spacing: at a RowPitch of 100, a 19
  // px style gets 9 more pixels.
  return StyledLineHeight(style, text) + style.px * RowPitch / 100 / 2;
}

int StyledTextBlock::ContentHeight() const {
  int h = 0;
  for (const std::string& line : lines) h += RowHeight(line);
  return h;
}

void StyledTextBlock::ScrollStep() {
  const int period = ContentHeight() + TailSpace;
  // With 100 pixels of content and 20 of tail space the offset runs from 0 to 119 and returns to
  // 0. The test avoids a remainder by zero for an empty block without a tail.
  scrollOffset = period > 0 ? (scrollOffset + 1) % period : 0;
}

void StyledTextBlock::Draw(gfx::Bitmap& target) const {
  const gfx::Rect clip = bounds.Intersect(target.Bounds());
  if (clip.IsEmpty()) return;
  const int period = ContentHeight() + TailSpace;
  // While scrolling, the text follows itself after its tail space.
  for (int start = bounds.Top - scrollOffset; start < bounds.Bottom; start += period) {
    int y = start;
    for (const std::string& line : lines) {
      const int row = RowHeight(line);
      if (y + row > clip.Top && y < clip.Bottom) {
        std::string text;
        const TextStyle* s = StyleOfLine(*styles_, line, text);
        DrawStyledLine(target, bounds.Left, y, s ? *s : DefaultStyle(), text, clip);
      }
      // Rows outside the clip are not drawn but still advance y, or the rows after them would move
      // up.
      y += row;
    }
    // Unscrolled text is drawn once. A period of 0 must also stop here, since start would never
    // advance.
    if (scrollOffset == 0 || period <= 0) break;
  }
}

}  // namespace rss
