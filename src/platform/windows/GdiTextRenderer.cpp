// Text through GDI. The text is drawn white on black into a 32-bit DIB
// section with grey-scale anti-aliasing; the grey level is each pixel's
// coverage, by which the font colour is blended into the target. Only the
// letters change pixels. Sizes are points at 96 dots per inch.
#include "platform/windows/Win32.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "platform/windows/WindowsServices.h"
#include "platform/windows/WindowsText.h"

namespace platform::windows {
namespace {

class Dc {
 public:
  Dc() : dc_(CreateCompatibleDC(nullptr)) {
    if (!dc_) throw std::runtime_error("cannot create a memory device context");
  }
  ~Dc() {
    if (font_) SelectObject(dc_, oldFont_);
    if (bitmap_) SelectObject(dc_, oldBitmap_);
    DeleteDC(dc_);
  }
  HDC get() const { return dc_; }
  void Select(HFONT f) {
    HGDIOBJ old = SelectObject(dc_, f);
    if (!font_) oldFont_ = old;
    font_ = f;
  }
  void Select(HBITMAP b) {
    HGDIOBJ old = SelectObject(dc_, b);
    if (!bitmap_) oldBitmap_ = old;
    bitmap_ = b;
  }

 private:
  HDC dc_;
  HFONT font_ = nullptr;
  HBITMAP bitmap_ = nullptr;
  HGDIOBJ oldFont_ = nullptr;
  HGDIOBJ oldBitmap_ = nullptr;
};

struct GdiObject {
  HGDIOBJ h;
  ~GdiObject() {
    if (h) DeleteObject(h);
  }
};

HFONT MakeFont(const TextFont& font) {
  const int points = font.size > 0 ? font.size : 8;
  LOGFONTW lf{};
  lf.lfHeight = -MulDiv(points, 96, 72);
  lf.lfWeight = font.bold ? FW_BOLD : FW_NORMAL;
  lf.lfItalic = font.italic;
  lf.lfUnderline = font.underline;
  lf.lfStrikeOut = font.strikeout;
  lf.lfCharSet = DEFAULT_CHARSET;
  lf.lfOutPrecision = OUT_TT_PRECIS;  // prefer outline fonts, which smooth
  lf.lfQuality = ANTIALIASED_QUALITY;
  lf.lfPitchAndFamily = DEFAULT_PITCH | FF_SWISS;  // sans-serif when the face is missing
  std::wstring name = Widen(font.name);
  // "MS Sans Serif" is a bitmap font that cannot be smoothed; its outline
  // twin keeps the same metrics.
  if (_wcsicmp(name.c_str(), L"MS Sans Serif") == 0) name = L"Microsoft Sans Serif";
  wcsncpy(lf.lfFaceName, name.c_str(), LF_FACESIZE - 1);
  HFONT f = CreateFontIndirectW(&lf);
  if (!f) throw std::runtime_error("cannot create font '" + font.name + "'");
  return f;
}

UINT Format(int wrapWidth) {
  return DT_LEFT | DT_TOP | DT_NOPREFIX | DT_NOCLIP | DT_EXPANDTABS | (wrapWidth > 0 ? DT_WORDBREAK : 0);
}

RECT Extent(HDC dc, const std::wstring& text, int wrapWidth) {
  RECT r{0, 0, wrapWidth > 0 ? wrapWidth : 0, 0};
  if (text.empty()) {
    TEXTMETRICW tm{};
    GetTextMetricsW(dc, &tm);
    r.right = 0;
    r.bottom = tm.tmHeight;
    return r;
  }
  DrawTextW(dc, text.c_str(), int(text.size()), &r, Format(wrapWidth) | DT_CALCRECT);
  return r;
}

class GdiTextRenderer : public TextRenderer {
 public:
  // Every call makes its own device context and font: a second renderer
  // shares nothing with this one.
  std::unique_ptr<TextRenderer> ForOtherThread() override { return std::make_unique<GdiTextRenderer>(); }

  TextExtent Measure(const TextFont& font, const std::string& text, int wrapWidth) override {
    Dc dc;
    GdiObject f{MakeFont(font)};
    dc.Select(HFONT(f.h));
    RECT r = Extent(dc.get(), Widen(text), wrapWidth);
    return {int(r.right - r.left), int(r.bottom - r.top)};
  }

  void Draw(gfx::Bitmap& target, int x, int y, const TextFont& font, const std::string& text, int wrapWidth,
            const gfx::Rect* clip) override {
    if (text.empty() || target.Empty()) return;
    gfx::Rect allowed = target.Bounds();
    if (clip) allowed = allowed.Intersect(*clip);
    if (allowed.IsEmpty()) return;

    Dc dc;
    GdiObject f{MakeFont(font)};
    dc.Select(HFONT(f.h));
    std::wstring w = Widen(text);
    RECT ext = Extent(dc.get(), w, wrapWidth);
    TEXTMETRICW tm{};
    GetTextMetricsW(dc.get(), &tm);
    // Slanted and overhanging glyphs reach past the advance width.
    const int slack = tm.tmHeight / 2 + tm.tmOverhang + 2;
    gfx::Rect box{x - slack, y, x + int(ext.right) + slack, y + int(ext.bottom)};
    gfx::Rect area = box.Intersect(allowed);
    if (area.IsEmpty()) return;

    // Only the visible part is rasterised.
    const int bw = area.Width(), bh = area.Height();
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = bw;
    bi.bmiHeader.biHeight = -bh;  // top-down
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    GdiObject dib{CreateDIBSection(dc.get(), &bi, DIB_RGB_COLORS, &bits, nullptr, 0)};
    if (!dib.h || !bits) throw std::runtime_error("cannot create a text buffer");
    std::memset(bits, 0, std::size_t(bw) * bh * 4);
    dc.Select(HBITMAP(dib.h));
    SetBkMode(dc.get(), TRANSPARENT);
    SetTextColor(dc.get(), 0x00FFFFFF);
    RECT r{x - area.Left, y - area.Top, x - area.Left + (wrapWidth > 0 ? wrapWidth : int(ext.right)),
           y - area.Top + int(ext.bottom)};
    DrawTextW(dc.get(), w.c_str(), int(w.size()), &r, Format(wrapWidth));
    GdiFlush();

    const int cr = gfx::RedOf(font.color), cg = gfx::GreenOf(font.color), cb = gfx::BlueOf(font.color);
    const auto* src = static_cast<const std::uint8_t*>(bits);
    for (int row = 0; row < bh; ++row) {
      const std::uint8_t* s = src + std::size_t(row) * bw * 4;
      std::uint8_t* d = target.Row(area.Top + row) + std::size_t(area.Left) * 3;
      for (int col = 0; col < bw; ++col, s += 4, d += 3) {
        // Grey-scale smoothing gives equal channels; take the strongest.
        const int a = std::max({int(s[0]), int(s[1]), int(s[2])});
        if (a == 0) continue;
        d[0] = std::uint8_t(d[0] + ((cb - d[0]) * a + (cb >= d[0] ? 127 : -127)) / 255);
        d[1] = std::uint8_t(d[1] + ((cg - d[1]) * a + (cg >= d[1] ? 127 : -127)) / 255);
        d[2] = std::uint8_t(d[2] + ((cr - d[2]) * a + (cr >= d[2] ? 127 : -127)) / 255);
      }
    }
  }
};

}  // namespace

std::unique_ptr<TextRenderer> MakeTextRenderer() { return std::make_unique<GdiTextRenderer>(); }

}  // namespace platform::windows
