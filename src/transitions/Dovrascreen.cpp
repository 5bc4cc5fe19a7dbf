#include "transitions/Dovrascreen.h"

#include <stdexcept>
#include <utility>

#include "gfx/Blit.h"
#include "gfx/Region.h"
#include "platform/EventLoop.h"
#include "platform/Service.h"
#include "transitions/ClassicStyles.h"
#include "transitions/EffectHelpers.h"
#include "transitions/FrameInputs.h"
#include "transitions/ProcedureStyles.h"
#include "transitions/ShowEffects.h"

namespace transitions {

namespace {

platform::EventLoop& Loop() { return platform::Service<platform::EventLoop>::Get(); }

bool OnMainThread() {
  return !platform::Service<platform::EventLoop>::Installed() || Loop().IsMainThread();
}

// Copies all of `src` onto `dst` with its top-left at (x, y).
void Draw(gfx::Bitmap& dst, int x, int y, const gfx::Bitmap& src) {
  gfx::CopyRect(dst, x, y, src, src.Bounds());
}

// Copies rectangle `s` of `src` into rectangle `d` of `dst`, stretching
// (and mirroring for negative extents) when the sizes differ.
void CopyOrStretch(gfx::Bitmap& dst, const gfx::Rect& d, const gfx::Bitmap& src, const gfx::Rect& s) {
  if (d.Width() == s.Width() && d.Height() == s.Height() && d.Width() > 0 && d.Height() > 0)
    gfx::CopyRect(dst, d.Left, d.Top, src, s);
  else
    gfx::StretchCopy(dst, d, src, s);
}

}  // namespace

// ---------------------------------------------------------------------------
// TAnimateThread

// What the thread and the main thread share. `control` and `inCall` are
// touched on the main thread only (inside the calls the thread hands over),
// so they need no lock.
struct TAnimateThread::Shared {
  TCustomDovrascreen* control = nullptr;
  platform::EventLoop* loop = nullptr;
  // Set while one of this thread's steps (or its finish) runs the control.
  bool inCall = false;
};

TAnimateThread::TAnimateThread(TCustomDovrascreen& control) : shared_(std::make_shared<Shared>()) {
  shared_->control = &control;
  shared_->loop = &Loop();
  auto shared = shared_;
  thread_ = shared_->loop->StartWorker([shared](std::stop_token stop) { Body(shared, stop); });
}

namespace {

// Joins `thread` from the main loop as soon as its step has returned.
void JoinAfterStep(std::shared_ptr<TAnimateThread::Shared> shared, std::shared_ptr<std::jthread> thread) {
  shared->loop->PostToMainThread([shared, thread] {
    if (shared->inCall)
      JoinAfterStep(shared, thread);  // a message pump inside the step got here first
    else if (thread->joinable())
      thread->join();
  });
}

}  // namespace

TAnimateThread::~TAnimateThread() {
  Terminate();
  if (shared_->inCall && thread_.joinable()) {
    // Inside one of its own steps the thread is waiting for us: joining here
    // would never return. Told to end, it touches nothing of the control
    // after the step and ends at once; the main loop joins it then.
    JoinAfterStep(shared_, std::make_shared<std::jthread>(std::move(thread_)));
  }
  // Otherwise the jthread joins here; the thread's sleep and its wait for
  // the main thread both wake on the stop request.
}

void TAnimateThread::Terminate() {
  shared_->control = nullptr;
  thread_.request_stop();
}

bool TAnimateThread::Terminated() const { return shared_->control == nullptr; }

void TAnimateThread::Body(std::shared_ptr<Shared> shared, std::stop_token stop) {
  platform::EventLoop& loop = *shared->loop;
  while (!stop.stop_requested()) {
    const std::uint32_t t0 = loop.TickCount();
    bool stepped = false;
    bool done = false;
    std::uint32_t delay = 0;
    const std::function<void()> step = [&] {
      TCustomDovrascreen* control = shared->control;
      if (!control || control->manual_ || control->stopping_) return;
      shared->inCall = true;
      try {
        control->StepTransition();
      } catch (...) {
        // An error in one step is swallowed; the next step follows.
      }
      shared->inCall = false;
      control = shared->control;  // null when the step ended this thread
      if (!control) return;
      stepped = true;
      done = control->reverse_ ? control->progress_ == 0 : control->progress_ == 100;
      delay = control->delay_;
    };
    bool ran = false;
    try {
      ran = loop.CallOnMainThreadAndWait(step, stop);
    } catch (...) {
      ran = true;
    }
    if (!ran || !stepped || done) break;
    const std::uint32_t dt = loop.TickCount() - t0;
    if (dt < delay) loop.SleepOnWorker(delay - dt, stop);
  }
  if (stop.stop_requested()) return;  // ended from outside: finish nothing
  const std::function<void()> finish = [&] {
    TCustomDovrascreen* control = shared->control;
    if (!control) return;
    shared->inCall = true;
    try {
      control->FinishTransition();
    } catch (...) {
    }
    shared->inCall = false;
  };
  try {
    loop.CallOnMainThreadAndWait(finish, stop);
  } catch (...) {
  }
}

// ---------------------------------------------------------------------------
// TCustomDovrascreen: construction and properties

TCustomDovrascreen::TCustomDovrascreen(TDovrascreenHost* host) : host_(host) {}

TCustomDovrascreen::~TCustomDovrascreen() {
  destroying_ = true;
  *alive_ = false;
  EndThreads();
}

void TCustomDovrascreen::SetBounds(int left, int top, int width, int height) {
  if (width < 0) width = 0;
  if (height < 0) height = 0;
  const bool moved = left != left_ || top != top_;
  const bool resized = width != width_ || height != height_;
  if (!moved && !resized) return;
  Invalidate();  // the area left behind
  left_ = left;
  top_ = top;
  width_ = width;
  height_ = height;
  if (resized)
    HandleResize();
  else
    Invalidate();
}

void TCustomDovrascreen::HandleResize() {
  if (!picture_.Empty()) {
    UpdatePictureRect();
    if (!screen_.Empty() && !painting_) Invalidate();
  }
}

void TCustomDovrascreen::SetPicture(const gfx::Bitmap* picture) {
  if (picture)
    picture_ = *picture;
  else
    picture_ = gfx::Bitmap();
  PictureChanged();
}

void TCustomDovrascreen::SetBgPicture(const gfx::Bitmap* picture) {
  if (picture)
    bgPicture_ = *picture;
  else
    bgPicture_ = gfx::Bitmap();
  if (bgMode_ != bmNone && !painting_) Invalidate();
}

void TCustomDovrascreen::SetBgMode(TBackgroundMode mode) {
  if (mode == bgMode_) return;
  bgMode_ = mode;
  if (!bgPicture_.Empty()) Invalidate();
}

void TCustomDovrascreen::SetColor(gfx::Color c) {
  if (c == color_) return;
  color_ = c;
  Invalidate();
}

void TCustomDovrascreen::SetCenter(bool v) {
  if (v == center_) return;
  center_ = v;
  if (!picture_.Empty()) UpdatePictureRect();
  Invalidate();
}

void TCustomDovrascreen::RepaintIfShown() {
  if (!screen_.Empty() && !painting_) Invalidate();
}

void TCustomDovrascreen::SetStretch(bool v) {
  if (v == stretch_) return;
  stretch_ = v;
  RepaintIfShown();
}

void TCustomDovrascreen::SetStretchFine(bool v) {
  if (v == stretchFine_) return;
  stretchFine_ = v;
  RepaintIfShown();
}

void TCustomDovrascreen::SetAutoSize(bool v) {
  if (v == autoSize_) return;
  autoSize_ = v;
  if (autoSize_ && !aligned_ && !picture_.Empty())
    SetBounds(left_, top_, picture_.Width(), picture_.Height());
}

void TCustomDovrascreen::SetStep(unsigned value) {
  if (value == 0)
    step_ = 1;
  else if (value > 100)
    step_ = 100;
  else
    step_ = std::uint16_t(value);
}

void TCustomDovrascreen::SetStyle(TShowStyle style) {
  if (style < 0 || style > EffectCount) throw std::out_of_range("transition style outside 0..172");
  style_ = style;
}

void TCustomDovrascreen::SetManual(bool v) {
  if (v == manual_) return;
  manual_ = v;
  if (!busy_)
    progress_ = reverse_ ? 100 : 0;
  else if (!manual_)
    RunTransition();  // resume from the current progress
  // Turning Manual on needs nothing here: the pacing loop sees it at its
  // next check and ends, and FinishTransition keeps the run paused.
}

void TCustomDovrascreen::PictureChanged() {
  if (destroying_) return;
  if (!picture_.Empty() && autoSize_ && !aligned_)
    SetBounds(left_, top_, picture_.Width(), picture_.Height());
  if (OnChange) OnChange(*this);
}

void TCustomDovrascreen::LoadPicture(const std::string& fileName) {
  TPictureComposer::LoadPicture(fileName);
  PictureChanged();
}

void TCustomDovrascreen::PresentStill(gfx::Bitmap& frame) {
  if (busy_ || destroying_ || frame.Width() != screen_.Width() || frame.Height() != screen_.Height()) return;
  std::swap(screen_, frame);
  InvalidatePictureRect({0, 0, screen_.Width(), screen_.Height()});
}

// ---------------------------------------------------------------------------
// Transitions

void TCustomDovrascreen::StartTransition() {
  if (busy_ || picture_.Empty()) return;
  busy_ = true;
  ++runGeneration_;
  auto alive = alive_;
  try {
    PrepareTransition();
    if (!manual_) RunTransition();
  } catch (...) {
    if (*alive) {
      ReleaseTransitionBitmaps();
      busy_ = false;
    }
    throw;
  }
}

void TCustomDovrascreen::PrepareTransition() {
  const int w = picture_.Width();
  const int h = picture_.Height();
  // Where the new picture will lie. The snapshot is taken before Screen
  // takes its size, since Screen may be what is on display.
  pictureRect_ = PictureRectFor(w, h);

  // What is on display where the new picture will appear. A kept bitmap
  // takes a fresh identity, as a new one would.
  const gfx::Bitmap& shown = PaintBuffer();
  paintedFrom_.reset();  // Screen changes beyond what the frames mark
  composedFrom_.reset();
  gfx::Rect source;
  if (!stretch_)
    source = pictureRect_;
  else if (stretchFine_)
    source = FitRect(pictureRect_, ClientRect());
  else
    source = ClientRect();
  if (spareOld_) {
    oldBitmap_ = std::move(spareOld_);
    oldBitmap_->SetSeed(gfx::Bitmap().Seed());
    oldBitmap_->Resize(w, h, color_);
    // A copy that covers the whole bitmap leaves nothing of the colour.
    const bool covered = source.Width() == w && source.Height() == h &&
                         source.Intersect(shown.Bounds()) == source;
    if (!covered) oldBitmap_->Fill(color_);
  } else {
    oldBitmap_ = std::make_unique<gfx::Bitmap>(w, h, color_);
  }
  CopyOrStretch(*oldBitmap_, oldBitmap_->Bounds(), shown, source);
  screen_.Resize(w, h, color_);

  // The new picture as it is (the bitmap has its size): one copy. The copy
  // takes an identity of its own, as a new bitmap does.
  const std::uint32_t identity = gfx::Bitmap().Seed();
  if (spareNew_) {
    newBitmap_ = std::move(spareNew_);
    *newBitmap_ = picture_;
  } else {
    newBitmap_ = std::make_unique<gfx::Bitmap>(picture_);
  }
  newBitmap_->SetSeed(NewBitmapSeed ? *NewBitmapSeed : identity);

  SetProgress(reverse_ ? 100 : 0);
}

void TCustomDovrascreen::RunTransition() {
  ++runGeneration_;
  // One live thread per run: a thread still pacing (Manual turned off again
  // before it noticed the pause) is told to end and replaced.
  if (animateThread_) {
    animateThread_->Terminate();
    retiredThreads_.push_back(std::move(animateThread_));
  }
  retiredThreads_.clear();
  if (threaded_)
    animateThread_ = std::make_unique<TAnimateThread>(*this);
  else
    RunLocalLoop();
}

void TCustomDovrascreen::RunLocalLoop() {
  platform::EventLoop& loop = Loop();
  auto alive = alive_;
  const std::uint64_t generation = runGeneration_;
  // The run is over for this loop when the control is gone or a newer run
  // (started from inside the message pump) has taken over.
  auto superseded = [&] { return !*alive || runGeneration_ != generation; };
  bool done = false;
  do {
    const std::uint32_t t0 = loop.TickCount();
    StepTransition();
    if (superseded()) return;
    done = reverse_ ? progress_ == 0 : progress_ == 100;
    if (!done) {
      do {
        loop.ProcessMessages();
        if (superseded()) return;
      } while (!(std::uint32_t(loop.TickCount() - t0) > delay_ || !busy_ || manual_ || stopping_));
    }
  } while (!done && busy_ && !manual_ && !stopping_);
  if (done) FinishTransition();
}

void TCustomDovrascreen::StepTransition() {
  if (!reverse_)
    SetProgress(progress_ + step_);
  else
    SetProgress(progress_ < step_ ? 0 : progress_ - step_);
}

void TCustomDovrascreen::SetProgress(int value) {
  if (value > 100) value = 100;
  if (value < 0) value = 0;
  if (!busy_ || value == progress_) return;
  if (value < progress_ && !painting_)
    InvalidatePictureRect({0, 0, screen_.Width(), screen_.Height()});  // a step back repaints all
  progress_ = std::uint8_t(value);
  if (!RenderSuspended) RenderFrame();
  if (!destroying_ && OnProgress) OnProgress(*this);
}

void TCustomDovrascreen::RenderFrame() {
  if (!oldBitmap_ || !newBitmap_) return;
  if (style_ > 127)
    RenderProcedureFrame();
  else
    RenderClassicFrame();
}

void TCustomDovrascreen::RenderProcedureFrame() {
  // A procedure that writes every pixel of the frame anyway takes the old
  // picture's pixels as it goes, unless a hook draws on the old frame first.
  const bool beneath = !OnBeforeNewFrame && progress_ >= 1 && progress_ <= 99 &&
                       ProcedureTakesOldBeneath(style_) &&
                       oldBitmap_->Width() == screen_.Width() &&
                       oldBitmap_->Height() == screen_.Height() &&
                       newBitmap_->Width() == screen_.Width() &&
                       newBitmap_->Height() == screen_.Height();
  if (!beneath) Draw(screen_, 0, 0, *oldBitmap_);
  if (OnBeforeNewFrame) OnBeforeNewFrame(*this, *newBitmap_, screen_);
  // The transition bitmaps keep the size the picture had when the run began,
  // even if the picture is replaced during the run.
  const int w = newBitmap_->Width();
  const int h = newBitmap_->Height();
  if (progress_ == 100) {
    Draw(screen_, 0, 0, *newBitmap_);
  } else if (progress_ >= 1) {
    const FrameInputs in = ComputeFrameInputs(w, h, progress_, step_);
    TEffectProc proc = EffectTable[style_].Proc;
    if (beneath) {
      TOldBeneath old(*oldBitmap_);
      if (proc) proc(screen_, *newBitmap_, w, h, in.X, in.Y, in.Progress);
      if (!old.Taken()) Draw(screen_, 0, 0, *oldBitmap_);
    } else if (proc) {
      proc(screen_, *newBitmap_, w, h, in.X, in.Y, in.Progress);
    }
  }
  InvalidatePictureRect({0, 0, w, h});
  if (OnAfterNewFrame) OnAfterNewFrame(*this, *newBitmap_, screen_);
}

void TCustomDovrascreen::RenderClassicFrame() {
  // A region style's frame is the old picture outside its region and the
  // new one inside: unless a hook draws on the old frame first, both go
  // down in one pass at the end instead of the new picture over the old.
  const bool compose = !OnBeforeNewFrame && style_ >= 1 && progress_ >= 1 && progress_ <= 99 &&
                       ClassicStyleKind(style_) == ClassicKind::Region;
  // A rectangle style's pieces and final copy each write whole rectangles
  // of the frame, over whatever lay there: the old picture goes down only
  // around them.
  const bool around = !OnBeforeNewFrame && style_ >= 1 && progress_ >= 1 && progress_ <= 99 &&
                      ClassicStyleKind(style_) == ClassicKind::Rectangle;
  // A pivot writes every pixel of the frame: the old picture where the
  // turned one does not reach, in the same pass.
  const bool pivot = !OnBeforeNewFrame && style_ >= 119 && style_ <= 122 && progress_ >= 1 &&
                     progress_ <= 99 && oldBitmap_->Width() == screen_.Width() &&
                     oldBitmap_->Height() == screen_.Height();
  if (around) {
    DrawOldAroundRectangles(
        style_, ComputeFrameInputs(newBitmap_->Width(), newBitmap_->Height(), progress_, step_),
        screen_, *oldBitmap_, *newBitmap_);
  } else if (!compose && !pivot) {
    Draw(screen_, 0, 0, *oldBitmap_);
  }
  if (OnBeforeNewFrame) OnBeforeNewFrame(*this, *newBitmap_, screen_);
  const int w = newBitmap_->Width();
  const int h = newBitmap_->Height();
  const gfx::Rect full{0, 0, w, h};
  const FrameInputs in = ComputeFrameInputs(w, h, progress_, step_);

  ClassicResult result;
  result.DestRect = full;
  result.SourceRect = full;
  if (style_ >= 1) {
    result = RunClassicStyle(style_, in, screen_, *newBitmap_,
                             [this](const gfx::Rect& piece) { InvalidatePictureRect(piece); },
                             pivot ? oldBitmap_.get() : nullptr);
  } else {
    result.Kind = ClassicKind::Region;
    if (OnCustomDraw) {
      OnCustomDraw(*this, *newBitmap_, screen_);
    } else {
      // No transition: the new picture at once, and the run ends with this
      // step. A forward run ends at 100 as usual. A reverse run would never
      // reach its end value if this set 100 as well, so in reverse the
      // progress jumps to 0 instead: either way the new picture stands whole
      // on display and OnComplete follows this step.
      Draw(screen_, 0, 0, *newBitmap_);
      result.StyleRegion = gfx::Region::FromRect(full);
      progress_ = reverse_ ? 0 : 100;
    }
  }

  if (progress_ == 100) {
    Draw(screen_, 0, 0, *newBitmap_);
  } else if (progress_ >= 1) {
    switch (result.Kind) {
      case ClassicKind::Rectangle:
        CopyOrStretch(screen_, result.DestRect, *newBitmap_, result.SourceRect);
        break;
      case ClassicKind::Region:
        if (compose)
          gfx::ComposeThroughRegion(screen_, *oldBitmap_, *newBitmap_,
                                    result.StyleRegion ? *result.StyleRegion : gfx::Region());
        else if (result.StyleRegion && !result.StyleRegion->IsEmpty())
          gfx::CopyThroughRegion(screen_, *newBitmap_, *result.StyleRegion);
        break;
      case ClassicKind::SelfDrawn:
        break;
    }
  }
  // What changed on Screen: a composed frame that follows one composed from
  // the same pictures differs from it only where the two regions differ
  // (nothing else is drawn on Screen between them, no hook draws after
  // them, and Screen is not stretched onto the control); any other frame
  // marks the style's rectangle or the whole.
  gfx::Rect changed = result.Kind == ClassicKind::Rectangle ? result.DestRect : full;
  const ComposedFrom from{screen_.Data(), oldBitmap_.get(), newBitmap_.get(), style_, w, h};
  const bool tracked = compose && !OnAfterNewFrame && !stretch_;
  if (tracked) {
    gfx::Region region = result.StyleRegion ? std::move(*result.StyleRegion) : gfx::Region();
    if (composedFrom_ && *composedFrom_ == from) changed = region.Xor(composedRegion_).Bounds();
    composedRegion_ = std::move(region);
    composedFrom_ = from;
  } else {
    composedFrom_.reset();
  }
  result.StyleRegion.reset();

  InvalidatePictureRect(changed);
  if (OnAfterNewFrame) OnAfterNewFrame(*this, *newBitmap_, screen_);
  // Classic frames go to the screen at once, before the next step.
  if (!painting_ && !destroying_ && host_) host_->UpdateNow();
}

void TCustomDovrascreen::FinishTransition() {
  if (animateThread_) retiredThreads_.push_back(std::move(animateThread_));
  if (manual_ && !stopping_) return;  // paused: stays Busy with its bitmaps
  busy_ = false;
  ReleaseTransitionBitmaps();
  if (!destroying_ && !stopping_ && OnComplete) OnComplete(*this);
}

// How a threaded run ends inside StopTransition: the thread is told to end
// and joined right here. Its sleep and its wait for the main thread both
// wake on that request, and a step it has handed over but the main thread
// has not begun is withdrawn, so the join returns at once without serving
// the thread. Only when StopTransition is reached from inside one of the
// thread's own steps (from an event handler) can it not be joined there:
// told to end, it touches nothing of the control after that step, and the
// main loop joins it once the step has returned. Either way the control is
// idle when StopTransition returns.
void TCustomDovrascreen::StopTransition() {
  if (!busy_ || stopping_) return;
  stopping_ = true;
  try {
    EndThreads();
    FinishTransition();
  } catch (...) {
    stopping_ = false;
    throw;
  }
  stopping_ = false;
}

void TCustomDovrascreen::EndThreads() {
  if (animateThread_) {
    animateThread_->Terminate();
    retiredThreads_.push_back(std::move(animateThread_));
  }
  retiredThreads_.clear();
}

bool TCustomDovrascreen::KeepsAsSpare(const gfx::Bitmap& b) const {
  return b.CapacityBytes() > 0 &&
         b.CapacityBytes() <= std::size_t(gfx::Bitmap::StrideFor(width_)) * std::size_t(height_);
}

void TCustomDovrascreen::ReleaseTransitionBitmaps() {
  // NewBitmap is not kept: it holds what Picture holds, and the picture that
  // replaces Picture brings storage of its own (RecyclePicture).
  if (oldBitmap_ && KeepsAsSpare(*oldBitmap_)) spareOld_ = std::move(oldBitmap_);
  oldBitmap_.reset();
  newBitmap_.reset();
}

void TCustomDovrascreen::RecyclePicture(gfx::Bitmap&& replaced) {
  if (!KeepsAsSpare(replaced)) return;
  if (spareNew_)
    *spareNew_ = std::move(replaced);
  else
    spareNew_ = std::make_unique<gfx::Bitmap>(std::move(replaced));
}

void TCustomDovrascreen::ReleaseSpareBitmaps() {
  if (busy_) return;
  spareOld_.reset();
  spareNew_.reset();
}

void TCustomDovrascreen::ClearScreen() {
  if (busy_ || screen_.Empty()) return;
  if (paintsScreen_) {
    // Screen was the composed image: the buffer keeps it as such.
    paintBuffer_ = std::move(screen_);
    paintsScreen_ = false;
  }
  screen_ = gfx::Bitmap();
  Invalidate();
}

// ---------------------------------------------------------------------------
// Geometry and painting

void TCustomDovrascreen::UpdatePictureRect() {
  if (!screen_.Empty()) pictureRect_ = PictureRectFor(screen_.Width(), screen_.Height());
}

gfx::Rect TCustomDovrascreen::PictureRectFor(int w, int h) const {
  const gfx::Rect r{0, 0, w, h};
  return center_ ? r.Offset((width_ - w) / 2, (height_ - h) / 2) : r;
}

gfx::Rect TCustomDovrascreen::StretchTarget() const {
  return stretchFine_ ? FitRect(pictureRect_, ClientRect()) : ClientRect();
}

void TCustomDovrascreen::InvalidatePictureRect(gfx::Rect r) {
  if (stretch_) {
    const gfx::Rect t = StretchTarget();
    const int pw = pictureRect_.Width();
    const int ph = pictureRect_.Height();
    if (pw <= 0 || ph <= 0) return;
    r = {t.Left + gfx::MulDiv(r.Left, t.Width(), pw), t.Top + gfx::MulDiv(r.Top, t.Height(), ph),
         t.Left + gfx::MulDiv(r.Right, t.Width(), pw), t.Top + gfx::MulDiv(r.Bottom, t.Height(), ph)};
  } else {
    if (center_) r = r.Offset(pictureRect_.Left, pictureRect_.Top);
    r = r.Intersect(pictureRect_);
  }
  if (!r.IsEmpty()) {
    paintDirty_ = paintDirty_.IsEmpty()
                      ? r
                      : gfx::Rect{gfx::IntMin(paintDirty_.Left, r.Left), gfx::IntMin(paintDirty_.Top, r.Top),
                                  gfx::IntMax(paintDirty_.Right, r.Right), gfx::IntMax(paintDirty_.Bottom, r.Bottom)};
  }
  if (destroying_ || !host_ || r.IsEmpty()) return;
  host_->InvalidateRect(r.Offset(left_, top_));
}

void TCustomDovrascreen::Invalidate() {
  paintedFrom_.reset();  // the whole control is composed again
  if (destroying_ || !host_ || width_ <= 0 || height_ <= 0) return;
  host_->InvalidateRect({left_, top_, left_ + width_, top_ + height_});
}

gfx::Rect TCustomDovrascreen::FitRect(const gfx::Rect& s, const gfx::Rect& t) {
  const int sw = s.Width();
  const int sh = s.Height();
  const int tw = t.Width();
  const int th = t.Height();
  if (sw <= 0 || sh <= 0) {
    // Nothing to keep the proportions of: an empty rectangle at the centre.
    return {t.Left + tw / 2, t.Top + th / 2, t.Left + tw / 2, t.Top + th / 2};
  }
  int w, h;
  if (double(th) / double(sh) > double(tw) / double(sw)) {
    w = tw;
    h = gfx::MulDiv(sh, tw, sw);
  } else {
    h = th;
    w = gfx::MulDiv(sw, th, sh);
  }
  return gfx::Rect{0, 0, w, h}.Offset(t.Left + (tw - w) / 2, t.Top + (th - h) / 2);
}

void TCustomDovrascreen::TileDraw(gfx::Bitmap& canvas, const gfx::Rect& r, const gfx::Bitmap& g) {
  if (g.Empty()) return;
  const int rows = r.Height() / g.Height() + 1;
  const int columns = r.Width() / g.Width() + 1;
  for (int row = 0; row < rows; ++row)
    for (int column = 0; column < columns; ++column)
      Draw(canvas, r.Left + column * g.Width(), r.Top + row * g.Height(), g);
}

bool TCustomDovrascreen::HasBackground() const { return !bgPicture_.Empty() && bgMode_ != bmNone; }

bool TCustomDovrascreen::ScreenCoversClient() const {
  return !HasBackground() && !stretch_ && !screen_.Empty() && screen_.Width() == width_ &&
         screen_.Height() == height_ && pictureRect_.Left == 0 && pictureRect_.Top == 0;
}

void TCustomDovrascreen::Paint() {
  const gfx::Rect client = ClientRect();
  const gfx::Rect dirty = paintDirty_;
  paintDirty_ = {};
  if (ScreenCoversClient()) {
    // The composition would be a copy of Screen: Screen is presented as it
    // is, and the buffer's storage goes.
    paintsScreen_ = true;
    paintBuffer_ = gfx::Bitmap();
    paintedFrom_.reset();
    return;
  }
  paintsScreen_ = false;
  const bool background = HasBackground();
  if (!background && !stretch_ && !screen_.Empty()) {
    const gfx::Rect covered = gfx::Rect{0, 0, screen_.Width(), screen_.Height()}
                                  .Offset(pictureRect_.Left, pictureRect_.Top)
                                  .Intersect(client);
    const PaintedFrom from{width_, height_, screen_.Width(), screen_.Height(), pictureRect_, color_, screen_.Data()};
    if (paintedFrom_ && *paintedFrom_ == from && paintBuffer_.Width() == width_ &&
        paintBuffer_.Height() == height_) {
      // The buffer holds the last composition: only what the frames have
      // changed since comes from Screen again.
      const gfx::Rect part = dirty.Intersect(covered);
      if (!part.IsEmpty())
        gfx::CopyRect(paintBuffer_, part.Left, part.Top, screen_,
                      part.Offset(-pictureRect_.Left, -pictureRect_.Top));
      return;
    }
    paintedFrom_ = from;
    paintBuffer_.Resize(width_, height_, color_);
    // The screen covers its rectangle: the colour goes only around it, so
    // that every pixel of a large screen is written once per paint.
    paintBuffer_.FillRect({0, 0, width_, covered.Top}, color_);
    paintBuffer_.FillRect({0, covered.Bottom, width_, height_}, color_);
    paintBuffer_.FillRect({0, covered.Top, covered.Left, covered.Bottom}, color_);
    paintBuffer_.FillRect({covered.Right, covered.Top, width_, covered.Bottom}, color_);
    if (covered.IsEmpty()) paintBuffer_.Fill(color_);
    Draw(paintBuffer_, pictureRect_.Left, pictureRect_.Top, screen_);
    return;
  }
  paintedFrom_.reset();
  paintBuffer_.Resize(width_, height_, color_);
  paintBuffer_.Fill(color_);
  if (!bgPicture_.Empty()) {
    switch (bgMode_) {
      case bmTiled:
        TileDraw(paintBuffer_, client, bgPicture_);
        break;
      case bmStretched:
        gfx::StretchCopy(paintBuffer_, client, bgPicture_, bgPicture_.Bounds());
        break;
      case bmCentered:
        Draw(paintBuffer_, (width_ - bgPicture_.Width()) / 2, (height_ - bgPicture_.Height()) / 2,
             bgPicture_);
        break;
      case bmNone:
        break;
    }
  }
  if (!screen_.Empty()) {
    if (!stretch_)
      Draw(paintBuffer_, pictureRect_.Left, pictureRect_.Top, screen_);
    else
      gfx::StretchCopy(paintBuffer_, StretchTarget(), screen_, screen_.Bounds());
  }
}

void TCustomDovrascreen::HandlePaint() {
  if (painting_ || !OnMainThread()) return;
  painting_ = true;
  try {
    Paint();
  } catch (...) {
    painting_ = false;
    throw;
  }
  painting_ = false;
}

void TCustomDovrascreen::PresentTo(gfx::Bitmap& canvas) const {
  const gfx::Bitmap& image = PaintBuffer();
  if (image.Empty()) return;
  if (!DrawTransparent) {
    Draw(canvas, left_, top_, image);
    return;
  }
  const gfx::Rect area =
      gfx::Rect{left_, top_, left_ + image.Width(), top_ + image.Height()}.Intersect(
          canvas.Bounds());
  const std::uint8_t kb = std::uint8_t(gfx::BlueOf(TransparentKeyColor));
  const std::uint8_t kg = std::uint8_t(gfx::GreenOf(TransparentKeyColor));
  const std::uint8_t kr = std::uint8_t(gfx::RedOf(TransparentKeyColor));
  for (int y = area.Top; y < area.Bottom; ++y) {
    const std::uint8_t* s = image.Row(y - top_) + 3 * (area.Left - left_);
    std::uint8_t* d = canvas.Row(y) + 3 * area.Left;
    for (int x = area.Left; x < area.Right; ++x, s += 3, d += 3) {
      if (s[0] == kb && s[1] == kg && s[2] == kr) continue;
      d[0] = s[0];
      d[1] = s[1];
      d[2] = s[2];
    }
  }
}

void TCustomDovrascreen::MouseEnter() {
  if (OnMouseEnter) OnMouseEnter(*this);
}

void TCustomDovrascreen::MouseLeave() {
  if (OnMouseLeave) OnMouseLeave(*this);
}

}  // namespace transitions
