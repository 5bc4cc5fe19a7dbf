// The transition display control: the surface of every show. It holds the
// picture on display (Screen) and replaces it by the next one (Picture)
// through an animated transition in one of 172 styles, frame by frame from
// progress 0 to 100 (or back from 100 to 0 with Reverse).
//
// Every frame starts from a snapshot of what was shown where the new picture
// will appear (OldBitmap), lets the style draw part of the new picture
// (NewBitmap) over it, and marks only what changed for repaint. The steps
// are paced by a TAnimateThread that only keeps time and hands each step to
// the main thread, or, without Threaded, by a loop on the calling thread
// that keeps pumping messages between steps. Everything else (drawing,
// events, the host) runs on the main thread.
//
// The control has no window of its own. It lives at (Left, Top) inside a
// host window (TDovrascreenHost) that it asks to repaint rectangles; the host
// answers its paint cycle by calling HandlePaint, which composes background
// and frame into PaintBuffer, and then presents PaintBuffer (PresentTo).
// When the screen alone covers the whole control (no background, no
// stretching: the full-screen show), the composition would be a plain copy
// of Screen: Screen itself is then the composed image and PaintBuffer holds
// no storage.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "gfx/Bitmap.h"
#include "gfx/Region.h"
#include "gfx/Geometry.h"
#include "transitions/PictureComposer.h"

namespace transitions {

// 0 = no transition; 1..127 classic styles; 128..172 procedure styles.
using TShowStyle = int;

enum TBackgroundMode { bmNone = 0, bmTiled = 1, bmStretched = 2, bmCentered = 3 };

class TCustomDovrascreen;

using TNotifyEvent = std::function<void(TCustomDovrascreen& Sender)>;
using TCustomDrawEvent =
    std::function<void(TCustomDovrascreen& Sender, gfx::Bitmap& Picture, gfx::Bitmap& Screen)>;

// The window the control is painted on.
class TDovrascreenHost {
 public:
  virtual ~TDovrascreenHost() = default;
  // Marks `r` (host client coordinates) for repaint, without erasing.
  virtual void InvalidateRect(const gfx::Rect& r) = 0;
  // Repaints the invalid area now (the control's part through HandlePaint),
  // so that a frame is on screen before the next step.
  virtual void UpdateNow() = 0;
};

class TAnimateThread;

class TCustomDovrascreen : public TPictureComposer {
 public:
  explicit TCustomDovrascreen(TDovrascreenHost* host = nullptr);
  // Ends a running thread first (no step and no finish reaches a destroyed
  // control), then releases the bitmaps. Owners set RenderSuspended and call
  // StopTransition before destroying a control.
  ~TCustomDovrascreen() override;
  TCustomDovrascreen(const TCustomDovrascreen&) = delete;
  TCustomDovrascreen& operator=(const TCustomDovrascreen&) = delete;

  void SetHost(TDovrascreenHost* host) { host_ = host; }
  TDovrascreenHost* Host() const { return host_; }

  // --- Position and size in the host (the control fills its client area
  // with its own client area: no border). A new control is 100 x 100.
  int Left() const { return left_; }
  int Top() const { return top_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  int ClientWidth() const { return width_; }
  int ClientHeight() const { return height_; }
  gfx::Rect ClientRect() const { return {0, 0, width_, height_}; }
  // Moves and sizes the control; a size change is handled like the window's
  // size message (PictureRect is recomputed and the control repainted).
  void SetBounds(int left, int top, int width, int height);
  // Aligned controls keep their size when AutoSize would change it.
  bool Aligned() const { return aligned_; }
  void SetAligned(bool v) { aligned_ = v; }
  bool Visible = true;
  bool Enabled = true;

  // --- Published properties
  // The picture to show next; empty bitmap = no graphic.
  const gfx::Bitmap& Picture() const { return picture_; }
  // Copies `picture` (null empties it) and runs PictureChanged.
  void SetPicture(const gfx::Bitmap* picture);
  const gfx::Bitmap& BgPicture() const { return bgPicture_; }
  void SetBgPicture(const gfx::Bitmap* picture);
  TBackgroundMode BgMode() const { return bgMode_; }
  void SetBgMode(TBackgroundMode mode);
  gfx::Color Color() const { return color_; }
  void SetColor(gfx::Color c);
  bool Center() const { return center_; }
  void SetCenter(bool v);
  bool Stretch() const { return stretch_; }
  void SetStretch(bool v);
  bool StretchFine() const { return stretchFine_; }
  void SetStretchFine(bool v);
  bool AutoSize() const { return autoSize_; }
  void SetAutoSize(bool v);
  std::uint16_t Step() const { return step_; }
  // 0 is stored as 1, anything above 100 as 100.
  void SetStep(unsigned value);
  std::uint16_t Delay() const { return delay_; }
  void SetDelay(std::uint16_t ms) { delay_ = ms; }
  TShowStyle Style() const { return style_; }
  // Throws std::out_of_range outside 0..172.
  void SetStyle(TShowStyle style);
  bool Reverse() const { return reverse_; }
  void SetReverse(bool v) { reverse_ = v; }
  bool Manual() const { return manual_; }
  void SetManual(bool v);
  bool Threaded() const { return threaded_; }
  void SetThreaded(bool v) { threaded_ = v; }
  // Stored only: the thread always runs at normal priority.
  int ThreadPriority = 0;

  TCustomDrawEvent OnBeforeNewFrame;
  TCustomDrawEvent OnAfterNewFrame;
  TCustomDrawEvent OnCustomDraw;
  TNotifyEvent OnProgress;
  TNotifyEvent OnComplete;
  TNotifyEvent OnChange;
  TNotifyEvent OnMouseEnter;
  TNotifyEvent OnMouseLeave;

  // --- State
  std::uint8_t Progress() const { return progress_; }
  bool Busy() const { return busy_; }
  bool Painting() const { return painting_; }
  bool Stopping() const { return stopping_; }
  bool HasAnimateThread() const { return animateThread_ != nullptr; }
  // The frame buffer; after a transition, the picture on display.
  const gfx::Bitmap& Screen() const { return screen_; }
  // The last composed client image (background and frame). When the last
  // paint found Screen covering the whole control, this is Screen itself,
  // as it stands.
  const gfx::Bitmap& PaintBuffer() const { return paintsScreen_ ? screen_ : paintBuffer_; }
  // Whether the last paint presented Screen as it is (PaintBuffer then
  // holds no storage of its own).
  bool PaintsScreen() const { return paintsScreen_; }
  // Exist only from PrepareTransition to FinishTransition.
  const gfx::Bitmap* OldBitmap() const { return oldBitmap_.get(); }
  const gfx::Bitmap* NewBitmap() const { return newBitmap_.get(); }
  gfx::Rect PictureRect() const { return pictureRect_; }
  // When set, progress changes draw no frame.
  bool RenderSuspended = false;
  // Paint leaves out the pixels of the composed image that have exactly
  // TransparentKeyColor.
  bool DrawTransparent = false;
  gfx::Color TransparentKeyColor = 0;
  // When set, every NewBitmap a transition creates gets this identity
  // (PictureSeed), so that random styles draw reproducible frames.
  std::optional<std::uint32_t> NewBitmapSeed;

  // --- Operations (main thread)
  // Begins a transition from what is on display to Picture in Style.
  // Ignored while Busy or when Picture is empty. An error while preparing
  // or starting releases the transition bitmaps, clears Busy and is passed on.
  void StartTransition();
  // Ends the running transition where it stands, without OnComplete.
  void StopTransition();
  // Drops the picture on display so that only the background shows.
  void ClearScreen();
  // Frees the storage kept from the last transition for the next one (the
  // next transition then takes fresh memory). For an owner that knows the
  // next transition is far off. Does nothing while Busy.
  void ReleaseSpareBitmaps();
  // Sets the progress (above 100 means 100) and draws that frame.
  void SetProgress(int value);
  // Loads and composes a picture file into Picture, then PictureChanged.
  void LoadPicture(const std::string& fileName);
  // Between transitions: puts `frame` on display in place of Screen (of the
  // same size; the two exchange their storage) and marks it for repaint.
  // Ignored while Busy or for a frame of another size.
  void PresentStill(gfx::Bitmap& frame);

  // The largest rectangle with the proportions of `s` that fits `t`,
  // centred in it.
  static gfx::Rect FitRect(const gfx::Rect& s, const gfx::Rect& t);
  // Tiles `g` over `r` of `canvas` from r's top-left corner.
  static void TileDraw(gfx::Bitmap& canvas, const gfx::Rect& r, const gfx::Bitmap& g);

  // --- Messages from the host
  // The paint message: composes PaintBuffer. Ignored while already painting
  // and when it arrives on another thread than the main thread.
  void HandlePaint();
  // Draws PaintBuffer onto `canvas` (host client coordinates) at the
  // control's position, leaving out the key colour with DrawTransparent.
  void PresentTo(gfx::Bitmap& canvas) const;
  void MouseEnter();
  void MouseLeave();
  // Marks the whole control for repaint.
  void Invalidate();

 protected:
  virtual void Paint();
  void PrepareTransition();
  void RunTransition();
  void StepTransition();
  void RenderFrame();
  void FinishTransition();
  void UpdatePictureRect();
  // Where a screen of w x h lies in the control (centred or at the corner).
  gfx::Rect PictureRectFor(int w, int h) const;
  void InvalidatePictureRect(gfx::Rect r);
  void PictureChanged();
  bool Destroying() const { return destroying_; }

  // TPictureComposer
  gfx::Bitmap& ComposerPicture() override { return picture_; }
  void RecyclePicture(gfx::Bitmap&& replaced) override;
  gfx::Color ComposerColor() const override { return color_; }
  int ShowWidth() const override { return width_; }
  int ShowHeight() const override { return height_; }

 private:
  friend class TAnimateThread;

  void RunLocalLoop();
  void RenderProcedureFrame();
  void RenderClassicFrame();
  void ReleaseTransitionBitmaps();
  void EndThreads();
  void HandleResize();
  gfx::Rect StretchTarget() const;
  void RepaintIfShown();

  TDovrascreenHost* host_ = nullptr;
  int left_ = 0;
  int top_ = 0;
  int width_ = 100;
  int height_ = 100;
  bool aligned_ = false;

  gfx::Bitmap picture_;
  gfx::Bitmap bgPicture_;
  TBackgroundMode bgMode_ = bmTiled;
  gfx::Color color_ = 0x00F0F0F0;  // the system's button face, as a new control inherits
  bool center_ = false;
  bool stretch_ = false;
  bool stretchFine_ = false;
  bool autoSize_ = true;
  std::uint16_t step_ = 4;
  std::uint16_t delay_ = 30;
  TShowStyle style_ = 101;
  bool reverse_ = false;
  bool manual_ = false;
  bool threaded_ = true;

  std::uint8_t progress_ = 0;
  bool busy_ = false;
  gfx::Bitmap screen_;
  std::unique_ptr<TAnimateThread> animateThread_;
  // Threads whose run has ended; joined at the next safe moment (never from
  // inside one of their own steps).
  std::vector<std::unique_ptr<TAnimateThread>> retiredThreads_;
  bool painting_ = false;
  gfx::Bitmap paintBuffer_;
  // Set by a paint that found Screen covering the client exactly with
  // nothing under or around it; PaintBuffer() is then Screen.
  bool paintsScreen_ = false;
  bool ScreenCoversClient() const;
  // What the paint buffer was last composed from when Screen lay on the
  // plain colour (its geometry, the colour and Screen's storage), and the
  // part of the control where Screen has changed since (the frames mark it
  // as they mark their repaint): while the geometry stays, a paint composes
  // only that part, the rest of the buffer already holds it.
  struct PaintedFrom {
    int width, height, screenWidth, screenHeight;
    gfx::Rect pictureRect;
    gfx::Color color;
    const std::uint8_t* screenData;
    friend bool operator==(const PaintedFrom&, const PaintedFrom&) = default;
  };
  std::optional<PaintedFrom> paintedFrom_;
  gfx::Rect paintDirty_{};
  // The last classic frame composed in one pass (old picture outside the
  // style's region, new inside) and what from: the next such frame of the
  // same run changes Screen only where its region differs from this one.
  struct ComposedFrom {
    const std::uint8_t* screenData;
    const gfx::Bitmap* oldBitmap;
    const gfx::Bitmap* newBitmap;
    int style, width, height;
    friend bool operator==(const ComposedFrom&, const ComposedFrom&) = default;
  };
  std::optional<ComposedFrom> composedFrom_;
  gfx::Region composedRegion_;
  bool HasBackground() const;  // a background picture is drawn under Screen
  bool stopping_ = false;
  std::unique_ptr<gfx::Bitmap> oldBitmap_;
  std::unique_ptr<gfx::Bitmap> newBitmap_;
  // Storage for the next run's transition bitmaps, so that a picture change
  // writes into memory the show already has instead of fresh pages (which
  // cost more than the copies themselves): the last run's OldBitmap, and
  // the picture that a prepared one replaced. Only bitmaps that are not
  // larger than a client-sized one are kept.
  std::unique_ptr<gfx::Bitmap> spareOld_;
  std::unique_ptr<gfx::Bitmap> spareNew_;
  bool KeepsAsSpare(const gfx::Bitmap& b) const;
  gfx::Rect pictureRect_{};
  bool destroying_ = false;
  // Counts runs; a local loop whose run was ended and replaced from inside
  // its own message pump sees the change and leaves without touching the
  // new run.
  std::uint64_t runGeneration_ = 0;
  // False once the destructor has begun; a local loop pumping messages
  // below a destroyed control leaves at once.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The published control.
class TDovrascreen : public TCustomDovrascreen {
 public:
  using TCustomDovrascreen::TCustomDovrascreen;
};

// Paces one run of a control: measures time, sleeps, and hands each step
// (and the end of the run) to the main thread through the event loop's
// call-and-wait. It never draws and never touches the control outside those
// main-thread calls. Once told to end (Terminate), it steps and finishes
// nothing more of its control.
class TAnimateThread {
 public:
  // Starts running at once.
  explicit TAnimateThread(TCustomDovrascreen& control);
  // Tells the thread to end and joins it; when called from inside one of the
  // thread's own steps (it is then waiting for that step) the join is left
  // to the main loop, right after the step.
  ~TAnimateThread();
  TAnimateThread(const TAnimateThread&) = delete;
  TAnimateThread& operator=(const TAnimateThread&) = delete;

  void Terminate();
  bool Terminated() const;

  struct Shared;

 private:
  static void Body(std::shared_ptr<Shared> shared, std::stop_token stop);
  std::shared_ptr<Shared> shared_;
  std::jthread thread_;
};

}  // namespace transitions
