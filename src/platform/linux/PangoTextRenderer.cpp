// Text through Pango layouts rendered by Cairo into an 8-bit coverage mask,
// then blended into the engine's bitmap in the font colour. Sizes follow the
// Windows rule (points at 96 dpi, the size giving the character height), and
// font names the system lacks fall back through fontconfig to a sans-serif
// face.
#include "platform/linux/PangoTextRenderer.h"

#include <memory>
#include <string>

#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>

#include "gfx/Geometry.h"
#include "platform/linux/LinuxText.h"

namespace platform::linuxos {
namespace {

class PangoTextRenderer : public TextRenderer {
 public:
  // `fontMap`: the process's shared map on the main thread; a map of its
  // own for a renderer of another thread (Pango's font maps belong to one
  // thread; fontconfig below them is safe to share).
  // The process's renderer reaches for the shared map (and so loads
  // fontconfig, tens of milliseconds of reading its configuration) only when
  // it first measures or draws: a show without captions, status line or
  // news starts without it.
  explicit PangoTextRenderer(PangoFontMap* fontMap = nullptr) : ownMap_(fontMap) {
    if (ownMap_) context_ = NewContext(ownMap_);
  }
  ~PangoTextRenderer() override {
    if (context_) g_object_unref(context_);
    if (ownMap_) g_object_unref(ownMap_);
  }
  PangoTextRenderer(const PangoTextRenderer&) = delete;
  PangoTextRenderer& operator=(const PangoTextRenderer&) = delete;

  TextExtent Measure(const TextFont& font, const std::string& text, int wrapWidth) override {
    Layout layout(MakeLayout(font, text, wrapWidth));
    PangoRectangle logical;
    pango_layout_get_pixel_extents(layout.get(), nullptr, &logical);
    return {logical.width, logical.height};
  }

  void Draw(gfx::Bitmap& target, int x, int y, const TextFont& font, const std::string& text,
            int wrapWidth, const gfx::Rect* clip) override {
    if (target.Empty() || text.empty()) return;
    Layout layout(MakeLayout(font, text, wrapWidth));
    PangoRectangle ink;
    pango_layout_get_pixel_extents(layout.get(), &ink, nullptr);
    if (ink.width <= 0 || ink.height <= 0) return;

    // Only the part of the ink box that can change pixels is rendered.
    gfx::Rect area{x + ink.x, y + ink.y, x + ink.x + ink.width, y + ink.y + ink.height};
    area = area.Intersect(target.Bounds());
    if (clip) area = area.Intersect(*clip);
    if (area.IsEmpty()) return;

    cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, area.Width(), area.Height());
    cairo_t* cr = cairo_create(mask);
    cairo_set_source_rgba(cr, 0, 0, 0, 1);
    cairo_move_to(cr, double(x - area.Left), double(y - area.Top));
    pango_cairo_show_layout(cr, layout.get());
    cairo_destroy(cr);
    cairo_surface_flush(mask);

    const unsigned char* m = cairo_image_surface_get_data(mask);
    const int mstride = cairo_image_surface_get_stride(mask);
    const unsigned cb = unsigned(gfx::BlueOf(font.color)), cg = unsigned(gfx::GreenOf(font.color)),
                   crd = unsigned(gfx::RedOf(font.color));
    for (int row = 0; row < area.Height(); ++row) {
      const unsigned char* a = m + std::size_t(row) * mstride;
      std::uint8_t* d = target.Row(area.Top + row) + std::size_t(area.Left) * 3;
      for (int col = 0; col < area.Width(); ++col, d += 3) {
        const unsigned k = a[col];
        if (!k) continue;
        const unsigned r = 255 - k;
        d[0] = std::uint8_t((cb * k + d[0] * r + 127) / 255);
        d[1] = std::uint8_t((cg * k + d[1] * r + 127) / 255);
        d[2] = std::uint8_t((crd * k + d[2] * r + 127) / 255);
      }
    }
    cairo_surface_destroy(mask);
  }

  std::unique_ptr<TextRenderer> ForOtherThread() override {
    return std::make_unique<PangoTextRenderer>(NewFontMap());
  }

 private:
  using Layout = std::unique_ptr<PangoLayout, decltype(&g_object_unref)>;

  Layout MakeLayout(const TextFont& font, const std::string& text, int wrapWidth) {
    if (!context_) context_ = NewContext(SharedFontMap());
    PangoLayout* layout = pango_layout_new(context_);
    Layout owned(layout, g_object_unref);
    PangoFontDescription* desc = pango_font_description_new();
    // The name the author chose first; fontconfig substitutes a metric-compatible
    // face where it knows one, and the generic family catches the rest.
    const std::string family = font.name.empty() ? std::string("sans-serif") : font.name + ",sans-serif";
    pango_font_description_set_family(desc, family.c_str());
    const int points = font.size > 0 ? font.size : 8;
    // Character height in pixels at 96 dpi, rounded as Windows does.
    const int pixels = gfx::MulDiv(points, 96, 72);
    pango_font_description_set_absolute_size(desc, double(pixels) * PANGO_SCALE);
    pango_font_description_set_weight(desc, font.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_font_description_set_style(desc, font.italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
    pango_layout_set_font_description(layout, desc);
    pango_font_description_free(desc);

    PangoAttrList* attrs = pango_attr_list_new();
    if (font.underline) pango_attr_list_insert(attrs, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
    if (font.strikeout) pango_attr_list_insert(attrs, pango_attr_strikethrough_new(TRUE));
    pango_layout_set_attributes(layout, attrs);
    pango_attr_list_unref(attrs);

    if (wrapWidth > 0) {
      pango_layout_set_width(layout, wrapWidth * PANGO_SCALE);
      pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    }
    // Captions come from data files and file names, which may be ANSI.
    const std::string utf8 = ToUtf8(text);
    pango_layout_set_text(layout, utf8.data(), int(utf8.size()));
    return owned;
  }

  // One font map for the whole process, kept until it ends: it holds
  // fontconfig's font sets and the loaded faces, which are expensive to
  // build and are shared by every renderer (a fresh headless backend makes a
  // new renderer, not new fonts).
  static PangoFontMap* SharedFontMap() {
    static PangoFontMap* map = NewFontMap();
    return map;
  }

  // fontconfig is loaded on the calling thread before Pango is asked for a
  // map: otherwise Pango loads it on a thread of its own, which reads the
  // environment while this program may be changing it (setenv is not safe
  // against a concurrent getenv).
  static PangoContext* NewContext(PangoFontMap* map) {
    PangoContext* context = pango_font_map_create_context(map);
    pango_cairo_context_set_resolution(context, 96.0);
    cairo_font_options_t* opts = cairo_font_options_create();
    cairo_font_options_set_antialias(opts, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_metrics(opts, CAIRO_HINT_METRICS_ON);
    pango_cairo_context_set_font_options(context, opts);
    cairo_font_options_destroy(opts);
    return context;
  }

  static PangoFontMap* NewFontMap() {
    FcInit();
    return pango_cairo_font_map_new();
  }

  PangoFontMap* ownMap_ = nullptr;
  PangoContext* context_ = nullptr;
};

}  // namespace

std::unique_ptr<TextRenderer> MakeTextRenderer() { return std::make_unique<PangoTextRenderer>(); }

}  // namespace platform::linuxos

// fontconfig keeps its configuration and font sets for the life of the
// process behind pointers the leak checker cannot follow, so every program
// that draws text would be reported at exit. Only consulted when the program
// runs under LeakSanitizer.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
