/*
 * Shows one feed article at a time as an overlay, rendered off screen into a bitmap that the host
 * draws. ShowArticle builds an HTML page, saves it in the working folder, picks a random place and
 * loads the page into the web view. Once the page has loaded, or at once when there is no web view
 * and the article is drawn as text, DocumentComplete fits the window to the document and repaints.
 * Timer and load callbacks check a shared alive flag, since they may fire after the form is gone.
 * The last fitted size is kept in globals and influences where the next article goes.
 */
#include "rss/ArticleForm.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <ctime>
#include <thread>

#include "package/WorkingFolders.h"
#include "platform/Service.h"
#include "platform/TextRenderer.h"
#include "rss/FeedDates.h"
#include "rss/HtmlToText.h"
#include "rss/RSSFontForm.h"
#include "settings/SaverSettings.h"
#include "util/Files.h"
#include "util/Random.h"
#include "util/Text.h"

namespace rss {

// The size FitArticleWindow reached last, which Place may use again. The starting width of 500
// does not pass Place's "wider than 500" test.
int LastArticleHeight = 0;
int LastArticleWidth = 500;

namespace {

int Random(int n) { return util::SharedRandom::Next(n); }

const settings::TSaverSetting& Settings() { return settings::SaverSettings; }

// One fixed name, so each article overwrites the page before it. The folder must end with its
// separator, as none is added.
std::string PagePath(const std::string& workDir) { return workDir + "tmp.htm"; }

// Replaces the first `key` of `text`, if any.
void ReplaceFirst(std::string& text, const std::string& key, const std::string& value) {
  std::size_t at = text.find(key);
  if (at != std::string::npos) text.replace(at, key.size(), value);
}

// Serves the main thread's messages for `ms` milliseconds; false when it
// stopped early because the show is ending (the feeds were stopped, or an
// end was asked from outside).
bool WaitServingMessages(std::uint32_t ms) {
  auto& loop = platform::Service<platform::EventLoop>::Get();
  const std::uint32_t start = loop.TickCount();
  // Messages are served at least once, even for 0 ms. They can run code that destroys the caller's
  // object, so the caller has to check for that afterwards.
  do {
    loop.ProcessMessages();
    if (FeedsStopped || loop.EndRequested()) return false;
  } while (std::uint32_t(loop.TickCount() - start) < ms);
  return true;
}

// Counts characters by leaving out continuation bytes (10xxxxxx), so a two-byte letter counts
// once.
std::size_t Utf8Length(const std::string& s) {
  std::size_t n = 0;
  for (unsigned char c : s)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

// The text drawing's look: the built-in page's colours and spacing (body
// margin 6, a one-pixel table border, cell padding 8).
constexpr gfx::Color kPageBackground = gfx::RGB(0x1B, 0x1B, 0x1B);
constexpr gfx::Color kTableBorder = gfx::RGB(0xA5, 0xA5, 0xA5);
constexpr gfx::Color kTextColor = gfx::RGB(0xFF, 0xFF, 0xFF);
constexpr gfx::Color kTimeColor = gfx::RGB(0x7C, 0x7C, 0x7C);
constexpr int kBodyMargin = 6;
constexpr int kCellPadding = 8;
// Margin, border and padding: 6 + 1 + 8 = 15 pixels from the document's edge to its text.
constexpr int kContentInset = kBodyMargin + 1 + kCellPadding;
constexpr int kParagraphGap = 10;

platform::TextFont TitleFont() {
  platform::TextFont f;
  f.name = "Arial";
  f.size = 11;
  f.bold = true;
  f.color = kTextColor;
  return f;
}
platform::TextFont BodyFont() {
  platform::TextFont f;
  f.name = "Arial";
  f.size = 10;
  f.color = kTextColor;
  return f;
}
platform::TextFont TimeFont() {
  platform::TextFont f;
  f.name = "Arial";
  f.size = 7;
  f.italic = true;
  f.color = kTimeColor;
  return f;
}

// Null when no renderer is installed; the drawing code then leaves the text out.
platform::TextRenderer* Text() {
  return platform::Service<platform::TextRenderer>::Installed() ? &platform::Service<platform::TextRenderer>::Get()
                                                                 : nullptr;
}

// Copies `source` into `target` at (x, y), clipped to `clip`.
void CopyInto(gfx::Bitmap& target, const gfx::Bitmap& source, int x, int y, const gfx::Rect& clip) {
  // Limiting the rectangle to the target as well keeps the row pointers below in range. With x =
  // -5 the copy starts at source column 5.
  gfx::Rect r = gfx::Rect{x, y, x + source.Width(), y + source.Height()}.Intersect(clip).Intersect(target.Bounds());
  for (int row = r.Top; row < r.Bottom; ++row) {
    const std::uint8_t* from = source.Row(row - y) + std::size_t(r.Left - x) * 3;
    std::uint8_t* to = target.Row(row) + std::size_t(r.Left) * 3;
    std::copy(from, from + std::size_t(r.Width()) * 3, to);
  }
}

}  // namespace

// Null selects the built-in page, while a template that is present but empty gives an empty page.
std::string BuildArticlePage(const std::string* templateText, const std::string& title,
                             const std::string& description, const std::string& time) {
  if (templateText) {
    std::string page = *templateText;
    ReplaceFirst(page, "##title##", title);
    ReplaceFirst(page, "##description##", description);
    ReplaceFirst(page, "##time##", time);
    return page;
  }
  return "<html xmlns=\"http://www.w3.org/1999/xhtml\">"
         "<head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\" /></head>"
         "<body bgcolor=\"#1B1B1B\" topmargin=\"6\" leftmargin=\"6\" rightmargin=\"6\" bottommargin=\"6\">"
         "<table border=\"1\" width=\"100%\" bordercolor=\"#A5A5A5\" cellspacing=\"0\" cellpadding=\"8\">"
         "<tr><td><h3 align=\"center\"><font color=\"#FFFFFF\">" +
         title + "</font></h3><font color=\"#FFFFFF\">" + description +
         "</font><p align=\"right\"><span style=\"font-weight: 400\"><i><font size=\"1\" color=\"#7C7C7C\">" +
         time + ", Press Enter to read...</font></i></span></p></td></tr></table></body></html>";
}

// The length is that of the whole page, tags included, so the markup counts towards the 1000 as
// well. A single picture is enough to make an article large.
bool IsLargeArticle(const std::string& page) {
  return Utf8Length(page) >= 1000 || util::PosNoCase("<img", page) > 0;
}

// A document of 500 in a view of 300 with step 30 gives 200 / 30 = 6 steps, which move 180 pixels.
// A total under 20 pixels gives 0, as does a document shorter than the view.
int ScrollSteps(int scrollHeight, int viewHeight, int step) {
  if (step <= 0) return 0;
  const int count = (scrollHeight - viewHeight) / step;
  return count > 0 && count * step >= 20 ? count : 0;
}

void DeleteArticlePage(const std::string& workDir) {
  // With an empty folder the path would be a bare file name in the current directory.
  if (workDir.empty()) return;
  const std::string path = PagePath(workDir);
  if (util::FileExists(path)) util::DeleteFileQuiet(path);
}

TRssIEForm::TRssIEForm(ArticleHost host) : host_(std::move(host)) {}

// The flag is cleared first. A callback that can still lock its weak pointer, because
// ScrollDocument holds a copy, then sees false and leaves the form alone.
TRssIEForm::~TRssIEForm() {
  *alive_ = false;
  StopTimer();
  if (repaintTimer_ && platform::Service<platform::EventLoop>::Installed())
    platform::Service<platform::EventLoop>::Get().KillTimer(repaintTimer_);
  web_.reset();
}

void TRssIEForm::Create() {
  // Set before the engine is tried, so a failed attempt is not repeated for each article.
  created_ = true;
  // Where the window is shown paused before any fade-in has run, it takes
  // the value a fade-in would reach.
  blendTarget_ = Settings().BlogShow ? Settings().BlogBlendValue : 0;
  // Rendered off screen: the show window draws its snapshot.
  const platform::WebViewOptions options = OverlayPageOptions(width_, height_);
  platform::WebViewEvents events;
  std::weak_ptr<bool> alive = alive_;
  events.documentComplete = [this, alive](const std::string&, int w, int h) {
    if (auto a = alive.lock(); a && *a) DocumentComplete(w, h);
  };
  try {
    if (platform::Service<platform::WebBrowsers>::Installed())
      web_ = platform::Service<platform::WebBrowsers>::Get().Create(options, std::move(events));
  } catch (...) {
    web_.reset();  // no HTML engine: the article is drawn as text
  }
}

// An index out of range changes nothing. While the show window is hidden no form is created, and
// an existing one is hidden.
void TRssIEForm::ShowArticle(int index) {
  const ParsedFeed& feed = host_.feed();
  if (index < 0 || index >= int(feed.Items.size())) return;
  if (host_.showVisible && !host_.showVisible()) {
    if (created_) Hide();
    return;
  }
  if (!created_) Create();
  const FeedItem& item = feed.Items[std::size_t(index)];
  title_ = item.Title;
  text_ = HtmlToText(item.Description);
  time_ = ItemTimeText(item.PubDate);

  std::string templateText;
  const std::string& templatePath = settings::RssTemplatePath;
  // A template that is missing or cannot be read leaves the flag false, and the built-in page is
  // used.
  usesTemplate_ = !templatePath.empty() && util::FileExists(templatePath) &&
                  util::ReadFileBytes(templatePath, templateText);
  const std::string page = BuildArticlePage(usesTemplate_ ? &templateText : nullptr, item.Title, item.Description,
                                            time_);
  const std::string workDir = package::WorkDir;
  // No working folder, no page: never written anywhere else.
  if (!workDir.empty()) util::WriteFileBytes(PagePath(workDir), page);  // a failure keeps the previous page

  // The size depends on the page, so this follows its building. It precedes the load, so that the
  // view already has its new size when the page is laid out.
  Place(IsLargeArticle(page));
  link_ = item.Link;
  // With a height of 0 ScrollDocument finds no steps to take until the new page reports its size.
  docWidth_ = docHeight_ = 0;
  scrollY_ = 0;
  if (web_) {
    // Until the new page has loaded, nothing shows: the previous article's
    // picture must not come back while the new one is on its way.
    overlay_.image = gfx::Bitmap();
    // A retake still waiting would bring back the picture of the old page.
    if (repaintTimer_) platform::Service<platform::EventLoop>::Get().KillTimer(repaintTimer_);
    repaintTimer_ = 0;
    if (!workDir.empty() && util::FileExists(PagePath(workDir))) web_->LoadLocalPage(PagePath(workDir));
  } else {
    // The text drawing is its own document: fitted at once.
    const int inner = width_ - 2 * Inset();
    DocumentComplete(inner, TextDocumentHeight(inner));
  }

  // No fade while paused: the article appears at its full value at once.
  if (FeedsPaused) {
    StopTimer();
    SetAlpha(Settings().BlogShow ? Settings().BlogBlendValue : 0);
    overlay_.visible = true;
    Changed();
  } else {
    // Made transparent before it becomes visible, so the overlay does not flash at the previous
    // article's alpha.
    SetAlpha(0);
    overlay_.visible = true;
    Changed();
    // Ends a fade still running, since the next assignment would lose its timer id.
    StopTimer();
    std::weak_ptr<bool> alive = alive_;
    timer_ = platform::Service<platform::EventLoop>::Get().SetTimer(2, [this, alive] {
      if (auto a = alive.lock(); a && *a) Timer1Timer();
    });
  }
}

// Chooses a random size and a place to the right of the list, then corrects each axis that does
// not fit. In a show 1024 wide with the list ending at 200, a large article at L = 210 does not
// fit, and its width becomes 1024 - 210 - 20 = 794.
void TRssIEForm::Place(bool large) {
  const gfx::Point show = host_.showSize();
  const int SW = show.x, SH = show.y, LR = host_.listRight();
  int T = Random(100) + 60;
  int L = Random(50) + LR + 10;
  int W, H;
  if (large) {
    H = Random(200) + 200;
    W = Random(300) + 800;
  } else {
    T += Random(80);
    L += Random(60);
    H = Random(50) + 100;
    W = Random(200) + 400;
  }
  if (L + W > SW - 20) {
    L = Random(20) + LR + 10;
    W = std::abs(SW - L - 20);
  } else {
    // In this branch at least 20 pixels remain on the right, so the argument is 10 or more.
    L += Random(SW - L - W - 10);
  }
  if (T + H > SH - 20) {
    T = Random(30) + 5;
    H = std::abs(SH - T - 20);
  } else {
    T = Random(SH - H - 10);
  }
  // The next article takes over the last size if that article stood to the right of the list and
  // was wide, either over 500 pixels or over 80% of the free width. 500 of 600 free pixels, about
  // 83%, is enough.
  if (ArticleRightOfList && (LastArticleWidth > 500 || double(LastArticleWidth) / double(SW - LR) > 0.8)) {
    H = LastArticleHeight;
    if (T + H > SH) {
      T = Random(40) + 5;
      H = SH - T - Random(50);
    }
    W = LastArticleWidth;
    if (L + W > SW) {
      L = Random(40) + 5;
      W = SW - L - Random(30);
    }
  }
  SetBounds(L, T, W, H);
}

// The overlay's own bounds do not change here; they follow with the next Repaint, together with a
// picture of that size.
void TRssIEForm::SetBounds(int left, int top, int width, int height) {
  left_ = left;
  top_ = top;
  // A window is never less than empty.
  width_ = width > 0 ? width : 0;
  height_ = height > 0 ? height : 0;
  // The view gets the size inside the bevel, and at least 1 by 1 even when the window is empty.
  if (web_)
    web_->SetOptions(OverlayPageOptions(std::max(width_ - 2 * Inset(), 1), std::max(height_ - 2 * Inset(), 1)));
}

void TRssIEForm::DocumentComplete(int docWidth, int docHeight) {
  docWidth_ = docWidth;
  docHeight_ = docHeight;
  // Each loaded document gets its own full number of retakes.
  repaintTries_ = 0;
  // Fitting comes first because Repaint makes its bitmap in the window's size.
  FitArticleWindow(docWidth, docHeight);
  Repaint();
}

// Fits the window to a document of DW by DH. Each axis prefers the document's own size, moving the
// window if that makes room. If the document is too big for that, the window takes most of the
// show, and the last checks pull it back inside.
void TRssIEForm::FitArticleWindow(int DW, int DH) {
  try {
    const gfx::Point show = host_.showSize();
    const int SW = show.x, SH = show.y, LR = host_.listRight();
    if (width_ < 500 && SW - LR > 510) SetBounds(left_, top_, 500, height_);
    int W = width_, H = height_, X = left_, Y = top_;
    // Height.
    if (H > DH) {
      H = DH;
    } else if (SH - Y - 20 > DH) {
      H = DH;
    } else if (SH - 60 > DH) {
      Y = Random(30) + 5;
      H = DH;
    } else {
      int t = Random(50) + 5;
      int h = SH - t - Random(50);
      // The new height is taken only if it keeps more than 80% of the present one: 300 in place of
      // 400 is 0.75, so the window stays as it is.
      if (double(h) / double(H) > 0.8) {
        Y = t;
        H = h;
      }
    }
    // Width.
    if (W > DW) {
      W = DW;
    } else if ((SW - LR) - X - 20 > DW) {
      W = DW;
    } else if ((SW - LR) - 60 > DW) {
      W = DW;
      if (X + W > SW - 10) X = Random((SW - LR) - W - 20) + LR + 10;
    } else {
      int x = Random(50) + LR + 10;
      int w = SW - x - Random(50);
      if (double(w) / double(W) > 0.8) {
        X = x;
        W = w;
      }
    }
    if (X + W > SW) X = SW - W - 20;
    // A window reaching below the show window moves up until its bottom lies
    // 20 pixels above the show window's bottom, as the rule above moves it
    // left: the whole fitted document stays readable rather than being cut.
    if (Y + H > SH) Y = SH - H - 20;
    // Clearing the list comes before the width check, so a window pushed right is then narrowed to
    // end 10 pixels inside the show.
    if (X < LR) X = LR + 10;
    if (X + W > SW) W = SW - X - 10;
    SetBounds(X, Y, W, H);
    if (FeedsPaused && Settings().BlogShow) SetAlpha(blendTarget_);
    // Place reads these for the next article, so they are taken from the bounds just set.
    ArticleRightOfList = LR < left_;
    LastArticleHeight = height_;
    LastArticleWidth = width_;
    // Now and then the width is forgotten, so that one wide article does not set the size of those
    // after it.
    if (Random(5) == 1) LastArticleWidth = 500;
  } catch (...) {
    // The window stays where it was placed.
  }
}

// Settings are read on each tick, so a change takes effect in the middle of a fade. The steps stop
// within 3 of the target: for 200, alpha climbs to 198 in 66 ticks and stays there.
void TRssIEForm::Timer1Timer() {
  if (Settings().BlogShow) {
    blendTarget_ = Settings().BlogBlendValue;
  } else {
    blendTarget_ = 0;
    SetAlpha(0);
  }
  if (alpha_ < blendTarget_ - 3) SetAlpha(alpha_ + 3);
  else StopTimer();
}

void TRssIEForm::FadeOut() {
  while (alpha_ > 2) {
    SetAlpha(alpha_ - 3);
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
  }
}

// The web view and created_ are kept, so the next article uses the same view.
void TRssIEForm::Hide() {
  StopTimer();
  overlay_.visible = false;
  DeleteArticlePage(package::WorkDir);
  Changed();
}

void TRssIEForm::ScrollDocument(int step, std::uint32_t delayMs) {
  if (!created_ || step <= 0) return;
  const int count = ScrollSteps(docHeight_, height_ - 2 * Inset(), step);
  // This copy outlives the form. The wait below serves messages that may destroy it, and then only
  // this local flag may still be read.
  std::shared_ptr<bool> alive = alive_;
  for (int i = 0; i < count; ++i) {
    scrollY_ += step;
    if (web_) web_->ScrollTo(0, scrollY_);
    Repaint();
    // The order matters: the flag is read after the wait, before the loop touches a member again.
    if (!WaitServingMessages(delayMs) || !*alive) return;
  }
}

void TRssIEForm::SetAlpha(int alpha) {
  alpha_ = alpha < 0 ? 0 : alpha > 255 ? 255 : alpha;
  overlay_.alpha = std::uint8_t(alpha_);
  Changed();
}

void TRssIEForm::StopTimer() {
  if (timer_ && platform::Service<platform::EventLoop>::Installed())
    platform::Service<platform::EventLoop>::Get().KillTimer(timer_);
  timer_ = 0;
}

void TRssIEForm::Changed() {
  if (host_.overlayChanged) host_.overlayChanged();
}

void TRssIEForm::Repaint() {
  gfx::Bitmap image(width_, height_, kPageBackground);
  if (!image.Empty()) {
    const int inset = Inset();
    const gfx::Rect inner{inset, inset, width_ - inset, height_ - inset};
    gfx::Bitmap shot;
    if (web_ && web_->Snapshot(shot) && !shot.Empty()) {
      // The page's corner colour fills the area first, so a snapshot smaller than the window
      // leaves no strip of another colour.
      image.FillRect(inner, shot.Pixel(0, 0));
      CopyInto(image, shot, inset, inset, inner);
      // The view takes a new size a little after it was asked to: until its
      // picture has the window's size, it is taken again shortly.
      if (shot.Width() != inner.Width() || shot.Height() != inner.Height()) RepaintSoon();
    } else {
      DrawAsText(image);
    }
    if (inset) DrawBevel(image);
  }
  overlay_.image = std::move(image);
  overlay_.bounds = Bounds();
  Changed();
}

void TRssIEForm::RepaintSoon() {
  // One retake waits at a time, and 40 of them 25 ms apart give the view about a second.
  if (repaintTimer_ || repaintTries_ >= 40) return;
  ++repaintTries_;
  std::weak_ptr<bool> alive = alive_;
  auto& loop = platform::Service<platform::EventLoop>::Get();
  repaintTimer_ = loop.SetTimer(25, [this, alive] {
    if (auto a = alive.lock(); !a || !*a) return;
    // Stopping the timer in its own callback makes it fire once. The id has to be 0 before
    // Repaint, which may call RepaintSoon again, and that does nothing while an id is set.
    platform::Service<platform::EventLoop>::Get().KillTimer(repaintTimer_);
    repaintTimer_ = 0;
    Repaint();
  });
}

// Adds up the same fonts, gaps and wrap width that DrawAsText uses, so a change to the layout has
// to be made in both. Without a renderer the height is 0.
int TRssIEForm::TextDocumentHeight(int width) {
  platform::TextRenderer* text = Text();
  if (!text) return 0;
  const int wrap = std::max(width - 2 * kContentInset, 1);
  int h = kContentInset;
  // A blank stands in for a missing title so that its line keeps its height.
  h += text->Measure(TitleFont(), title_.empty() ? " " : HtmlToText(title_), wrap).height + kParagraphGap;
  if (!text_.empty()) h += text->Measure(BodyFont(), text_, wrap).height + kParagraphGap;
  h += text->Measure(TimeFont(), time_ + ", Press Enter to read...", wrap).height;
  return h + kContentInset;
}

void TRssIEForm::DrawAsText(gfx::Bitmap& image) {
  const int inset = Inset();
  const int width = width_ - 2 * inset;
  const gfx::Rect inner{inset, inset, width_ - inset, height_ - inset};
  image.FillRect(inner, kPageBackground);
  platform::TextRenderer* text = Text();
  if (!text || width <= 0) return;
  // Measured again because fitting may have narrowed the window since docHeight_ was set, and
  // narrower text wraps into more lines.
  const int docHeight = std::max(docHeight_, TextDocumentHeight(width));
  // Scrolling raises the whole document; the clipping below keeps it inside the bevel.
  const int top = inset - scrollY_;
  // The table's border.
  const gfx::Rect table{inset + kBodyMargin, top + kBodyMargin, inset + width - kBodyMargin,
                        top + docHeight - kBodyMargin};
  if (!table.IsEmpty()) {
    // Each edge is clipped by itself, so one that has scrolled out of view disappears while the
    // others stay.
    image.FillRect(gfx::Rect{table.Left, table.Top, table.Right, table.Top + 1}.Intersect(inner), kTableBorder);
    image.FillRect(gfx::Rect{table.Left, table.Bottom - 1, table.Right, table.Bottom}.Intersect(inner), kTableBorder);
    image.FillRect(gfx::Rect{table.Left, table.Top, table.Left + 1, table.Bottom}.Intersect(inner), kTableBorder);
    image.FillRect(gfx::Rect{table.Right - 1, table.Top, table.Right, table.Bottom}.Intersect(inner), kTableBorder);
  }
  // Starts one pixel inside the table, so that scrolled text does not run over the border.
  const gfx::Rect clip{table.Left + 1, std::max(table.Top + 1, inner.Top), table.Right - 1,
                       std::min(table.Bottom - 1, inner.Bottom)};
  if (clip.IsEmpty()) return;
  const int x = inset + kContentInset;
  const int wrap = std::max(width - 2 * kContentInset, 1);
  int y = top + kContentInset;
  // The title, centred.
  const std::string title = title_.empty() ? " " : HtmlToText(title_);
  platform::TextExtent t = text->Measure(TitleFont(), title, wrap);
  // The block is centred by its measured width, and never starts left of the cell.
  const int tx = x + std::max((wrap - t.width) / 2, 0);
  text->Draw(image, tx, y, TitleFont(), title, wrap, &clip);
  y += t.height + kParagraphGap;
  if (!text_.empty()) {
    text->Draw(image, x, y, BodyFont(), text_, wrap, &clip);
    y += text->Measure(BodyFont(), text_, wrap).height + kParagraphGap;
  }
  // The time line, right-aligned.
  const std::string line = time_ + ", Press Enter to read...";
  platform::TextExtent l = text->Measure(TimeFont(), line, wrap);
  text->Draw(image, x + std::max(wrap - l.width, 0), y, TimeFont(), line, wrap, &clip);
}

void TRssIEForm::DrawBevel(gfx::Bitmap& image) const {
  // A raised one-pixel bevel: light top and left, shadow bottom and right.
  const int w = image.Width(), h = image.Height();
  const gfx::Color light = gfx::RGB(0xFF, 0xFF, 0xFF), shadow = gfx::RGB(0xA0, 0xA0, 0xA0);
  image.FillRect({0, 0, w, 1}, light);
  image.FillRect({0, 0, 1, h}, light);
  // Drawn after the light edges, so the shadow takes the corners they share.
  image.FillRect({0, h - 1, w, h}, shadow);
  image.FillRect({w - 1, 0, w, h}, shadow);
}

}  // namespace rss
