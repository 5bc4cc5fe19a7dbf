#include "show/RunDovrascreen.h"

#include "show/CaptionFormat.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "package/FolderItems.h"
#include "package/WorkingFolders.h"
#include "platform/Memory.h"
#include "platform/Service.h"
#include "platform/Window.h"
#include "show/SubsystemCalls.h"
#include "show/FullscreenFormP.h"
#include "show/PicturePrefetch.h"
#include "show/ShowSettings.h"
#include "transitions/PanZoom.h"
#include "transitions/PictureComposer.h"
#include "util/Files.h"
#include "util/Random.h"
#include "util/Text.h"

namespace show {

bool Exiting = false;

std::string FileNameOf(const std::string& path) {
  std::size_t cut = path.find_last_of("\\/");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

std::string EffectKey(const std::string& path) {
  std::string key = FileNameOf(path);
  key.erase(std::remove_if(key.begin(), key.end(), [](char c) { return c == '[' || c == ']'; }), key.end());
  return key;
}

namespace {
std::string Lower(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}
std::string ExtensionOf(const std::string& path) {
  std::string name = FileNameOf(path);
  std::size_t dot = name.rfind('.');
  return dot == std::string::npos ? std::string() : name.substr(dot);
}

// Seconds as a timer interval, worked out in 64 bits: a negative time counts
// as 0, and one beyond the longest interval a system timer takes (about 24.8
// days) waits that long instead of wrapping round to a short one.
std::uint32_t IntervalOfSeconds(std::int64_t seconds) {
  constexpr std::int64_t kLongest = 0x7FFFFFFF;
  return std::uint32_t(std::clamp<std::int64_t>(seconds * 1000, 0, kLongest));
}
}  // namespace

TRunDovrascreen::TRunDovrascreen(TShowForm& host, bool previewMode) : host_(host) {
  try {
    PicturePrefetch::Instance().Install();
    Display = std::make_unique<transitions::TDovrascreen>(&host);
    Display->SetColor(0);
    Display->SetAligned(true);
    Display->SetAutoSize(false);
    Display->SetBgMode(transitions::bmNone);
    Display->SetCenter(true);
    Display->SetStretch(false);
    Display->SetStretchFine(false);
    Display->ZoomSteps = 0;
    host.AttachDisplay(Display.get());
    PreviewMode = previewMode;
    ApplySettings();
    if (PreviewMode) Display->PadToClient = true;
    Display->OnComplete = [this](transitions::TCustomDovrascreen&) { TransitionDone(); };
  } catch (...) {
  }
  CurrentPath.clear();
  SequenceIndex = -1;
  History.clear();
  HistoryPos = -1;
  FirstPicture = true;
  WebStepDone = false;
  Exiting = false;
  // The music takes the MP3 player choice from the settings anew.
  settings::UseMciForMp3 = cfg::Settings().MediaPlayerMp3;
  PictureTimer.SetInterval(kFirstTickMs);
  PictureTimer.OnTimer = [this] { TimerTick(); };
  PictureTimer.SetEnabled(true);
  prefetchTimer_.OnTimer = [this] { StartPrefetch(); };
}

TRunDovrascreen::~TRunDovrascreen() {
  ForgetWebRunner(*this);
  Exiting = true;
  PictureTimer.SetEnabled(false);
  PictureTimer.OnTimer = nullptr;
  prefetchTimer_.SetEnabled(false);
  prefetchTimer_.OnTimer = nullptr;
  panZoom_.reset();
  if (Display) {
    Display->RenderSuspended = true;
    try {
      Display->StopTransition();
    } catch (...) {
    }
    if (host_.AttachedDisplay() == Display.get()) host_.AttachDisplay(nullptr);
    Display.reset();
  }
}

void TRunDovrascreen::ApplySettings() {
  auto& s = cfg::Settings();
  Display->SizeMode = s.ImageSize;
  Display->SetColor(gfx::Color(s.BackgroundColor));
  switch (s.EffectSpeed2) {
    case 1: Display->SetStep(15); Display->SetDelay(1); break;
    case 2: Display->SetStep(8); Display->SetDelay(20); break;
    case 3: Display->SetStep(4); Display->SetDelay(30); break;
    case 4: Display->SetStep(2); Display->SetDelay(30); break;
    case 5: Display->SetStep(1); Display->SetDelay(30); break;
    default: break;  // the control's own pace
  }
  Display->CaptionPosition = s.CaptionPosition;
  Display->CaptionX = s.CaptionX;
  Display->CaptionY = s.CaptionY;
  Display->CaptionFont.Name = s.CaptionFontName;
  Display->CaptionFont.Size = s.CaptionFontSize;
  Display->CaptionFont.Color = gfx::Color(s.CaptionFontColor);
  Display->CaptionFont.Bold = s.CaptionFontBold;
  Display->CaptionFont.Italic = s.CaptionFontItalic;
  Display->CaptionFont.Underline = s.CaptionFontUnderline;
  Display->CaptionFont.Strikeout = s.CaptionFontStrikeout;

  Display->FillMode = 0;
  try {
    std::string background = s.Back_Image_Filename;
    if (!PreviewMode && !s.Back_Mode_UseColor && cfg::Resolve(background)) {
      if (!Display->FillPicture) Display->FillPicture.emplace();
      if (transitions::LoadPictureFile(Display->Color(), *Display->FillPicture, background)) {
        Display->FillMode = s.Back_Image_UseTiled ? 1 : 2;
      }
    }
  } catch (...) {
    Display->FillMode = 0;
  }
  // The blurred fill: 1 switches it on, any other value leaves the background.
  Display->BlurFill = s.BackgroundFill == 1;
  // Pan and zoom: the composition also makes the layers the motion moves.
  Display->PanZoomAmount = s.PanZoom && !PreviewMode ? std::clamp(s.PanZoomAmount, 0, 50) : -1;
  Display->DrawTransparent = s.TransparentMode;
  Display->TransparentKeyColor = gfx::Color(s.TransparentModeColor);
  // Transitions always run forward. The control's backward run shows the new
  // picture whole at once and then withdraws it, ending on the old picture
  // while the show counts the new one as current (and a backward run without
  // a style never ends). What a viewer expects from the show is the new
  // picture after every transition, so AllowReverseTransition is kept in the
  // settings but plays no part here.
  Display->SetReverse(false);
}

void TRunDovrascreen::Repaint() {
  Display->Invalidate();
  host_.UpdateNow();
}

void TRunDovrascreen::TimerTick() {
  if (Exiting) return;
  // A tick while a picture's item is being extracted (its loading handles
  // the messages meanwhile): no second picture now, the tick comes again
  // shortly. The tick that runs sets the interval anew.
  if (package::ExtractionWaiting()) {
    PictureTimer.SetInterval(100);
    return;
  }
  try {
    PictureTimer.SetEnabled(false);
    if (FullscreenForm && FullscreenForm->rssPanel().Tag == 100) {
      TPanel& panel = FullscreenForm->rssPanel();
      panel.Visible = false;
      panel.Tag = 0;
      panel.Caption.clear();
      FullscreenForm->PanelChanged();
    }
    bool hosted = Display && Display->Host() != nullptr;
    if (!Exiting && hosted) {
      PictureTimer.SetInterval(IntervalOfSeconds(cfg::Settings().ImageInterval));
      if (!WebStepDone) {
        PrepareWebPictures(*this);
        WebStepDone = true;
      }
      ShowNext();
      StartNext();
      FollowFolderListing();
    } else if (!hosted) {
      CurrentPath.clear();
    }
    if (!Exiting && Display && Display->Host()) Repaint();
    if (FullscreenForm) FullscreenForm->RefreshStatus();
  } catch (...) {
    platform::Service<platform::Windows>::Get().MessageBox("Timer Error", "");
  }
}

int TRunDovrascreen::NextSequenceIndex() {
  const auto& list = cfg::PictureList();
  const int n = int(list.size());
  if (cfg::Settings().ImageSequence == 1) {
    if (predictedIndex_ && predictedAfter_ == SequenceIndex && *predictedIndex_ < n) {
      SequenceIndex = *predictedIndex_;
      predictedIndex_.reset();
      return SequenceIndex;
    }
    predictedIndex_.reset();
    util::SharedRandom::Randomize();
    int index = util::SharedRandom::Next(n);
    int repeats = 0;
    while (index == SequenceIndex && n >= 2 && repeats < 300) {
      index = util::SharedRandom::Next(n);
      ++repeats;
    }
    SequenceIndex = index;
    return index;
  }
  predictedIndex_.reset();
  FollowListChanges();
  SequenceIndex = (SequenceIndex < 0) ? 0 : (SequenceIndex < n - 1 ? SequenceIndex + 1 : 0);
  anchorIndex_ = SequenceIndex;
  anchorEntry_ = list[std::size_t(SequenceIndex)];
  return SequenceIndex;
}

void TRunDovrascreen::FollowListChanges() {
  // Only a position the sequence set itself is followed: keys that move it
  // (Page Up, Delete) leave it where they put it.
  if (SequenceIndex < 0 || SequenceIndex != anchorIndex_) return;
  const auto& list = cfg::PictureList();
  const std::size_t at = std::size_t(SequenceIndex);
  if (at < list.size() && list[at] == anchorEntry_) return;
  // Entries that joined before the position pushed the entry on; one that
  // left before it pulled it back by one. Look there first.
  const std::size_t from = at > 0 ? at - 1 : 0;
  auto it = from < list.size() ? std::find(list.begin() + std::ptrdiff_t(from), list.end(), anchorEntry_)
                               : list.end();
  if (it == list.end()) it = std::find(list.begin(), list.end(), anchorEntry_);
  if (it != list.end()) {
    SequenceIndex = anchorIndex_ = int(it - list.begin());
    return;
  }
  // The entry itself left: the one that followed it is next.
  SequenceIndex = std::min(SequenceIndex, int(list.size())) - 1;
  anchorIndex_ = -1;
}

void TRunDovrascreen::ShowNext(const std::optional<std::string>& name) {
  if (Exiting || package::ExtractionWaiting()) return;
  prefetchTimer_.SetEnabled(false);  // the picture chosen ahead may not be this one
  try {
    if (SplashPending()) {
      std::string splash = cfg::Settings().SplashImage;
      cfg::Resolve(splash);
      CurrentEntry.clear();
      Display->LoadPicture(splash);
      return;
    }
    std::string resolved;
    bool named = false;
    if (name) {
      // A path from the history stands for the entry it came from: resolve
      // that entry again (a packaged item may have to be extracted again).
      std::string entry = *name;
      for (auto it = entryOfPath_.rbegin(); it != entryOfPath_.rend(); ++it) {
        if (it->first == *name) {
          if (!it->second.empty()) entry = it->second;
          break;
        }
      }
      resolved = entry;
      const bool found = cfg::Resolve(resolved);
      // The show may have ended while the item was extracted.
      if (Exiting) return;
      if (found) {
        named = true;
        CurrentPath = resolved;
        CurrentEntry = entry;
      }
    }
    if (!named) {
      const auto& list = cfg::PictureList();
      if (!list.empty()) {
        CurrentPath.clear();
        CurrentEntry.clear();
        for (int attempt = 0; attempt < 100; ++attempt) {
          int index = NextSequenceIndex();
          if (index < 0 || index >= int(list.size())) break;
          CurrentPath = list[std::size_t(index)];
          std::string path = CurrentPath;
          // A folder entry stands for its pictures (FolderItems): while
          // they are being found it is skipped like any entry that is no
          // picture.
          const bool found = cfg::Resolve(path);
          if (Exiting) return;
          if (found && !util::DirectoryExists(path)) {
            CurrentEntry = CurrentPath;
            CurrentPath = path;
            break;
          }
        }
      }
    }
    std::string check = CurrentEntry.empty() ? CurrentPath : CurrentEntry;
    if (!CurrentPath.empty() && cfg::Resolve(check) && !Exiting) {
      entryOfPath_.emplace_back(CurrentPath, CurrentEntry);
      if (entryOfPath_.size() > kHistoryLimit) entryOfPath_.pop_front();
      SetCaption();
      if (cfg::Settings().ImageEncrypt && !cfg::IsPackaged()) {
        LoadScrambled(CurrentPath);
      } else {
        Display->LoadPicture(CurrentPath);
      }
      History.push_back(CurrentPath);
      HistoryPos = -1;
      while (History.size() > kHistoryLimit) History.pop_front();
    }
  } catch (...) {
  }
}

bool TRunDovrascreen::SplashPending() {
  auto& s = cfg::Settings();
  if (!FirstPicture || !s.ShowSplash) return false;
  std::string splash = s.SplashImage;
  if (!cfg::Resolve(splash)) return false;
  if (Lower(FileNameOf(splash)) == "sevrin.jpg") {
    s.ShowSplash = false;
    s.SplashImage.clear();
    return false;
  }
  return true;
}

void TRunDovrascreen::StartNext() {
  if (Exiting || package::ExtractionWaiting()) return;
  if (cfg::PictureList().empty()) return;
  try {
    if (Display->Busy()) Display->StopTransition();
    if (SplashPending()) {
      Display->ClearScreen();
      Repaint();
      Display->SetStyle(0);
      Display->SetReverse(false);
    } else {
      const std::string key = EffectKey(CurrentPath);
      std::bitset<176> set = cfg::Settings().UseEffects;
      if (auto value = cfg::DataFileValue("effects", key)) set = cfg::ParseEffects(*value);
      // A set without any style in 1..172 (empty, only 0, or only the
      // numbers 173..175 no style carries) has nothing to draw from: the
      // picture comes without a transition, which is what 0 in a set means.
      bool anyStyle = false;
      for (int s = 1; s <= 172; ++s) anyStyle = anyStyle || set.test(std::size_t(s));
      int style = 0;
      if (anyStyle) {
        do {
          style = util::SharedRandom::Next(172) + 1;
        } while (!set.test(std::size_t(style)));
      }
      if (auto value = cfg::DataFileValue("intervals", key)) {
        // Read as every integer of the data file is (hexadecimal too).
        PictureTimer.SetInterval(IntervalOfSeconds(util::StrToIntDef(util::Trim(*value), cfg::Settings().ImageInterval)));
      }
      Display->RandomPlacement = cfg::Settings().RandomPosition;
      Display->SetStyle(style);
      if (cfg::Settings().ClearOldImage) {
        Display->ClearScreen();
        Repaint();
      }
    }
    // Pan and zoom: the transition brings the picture in at its first
    // framing; without it nothing is drawn between transitions.
    if (panZoom_) panZoom_->Stop();
    if (cfg::Settings().PanZoom && !PreviewMode) {
      if (!panZoom_) panZoom_ = std::make_unique<transitions::TPanZoomMotion>(*Display);
      panZoom_->Prepare(cfg::Settings().PanZoomAmount);
    }
    const std::uint64_t ended = transitionsEnded_;
    Display->StartTransition();
    // Nothing to bring in (the first picture or the splash could not be
    // read): no transition runs, so none ends to switch the timer back on.
    // The timer goes on from here and the next picture follows after the
    // interval, instead of a show that stays black.
    if (!Display->Busy() && transitionsEnded_ == ended) PictureTimer.SetEnabled(true);
  } catch (...) {
    // Skip the faulty picture. Bounded, so that a list in which every
    // picture fails cannot recurse without end.
    if (restartDepth_ < 100) {
      ++restartDepth_;
      try {
        Display->ClearScreen();
        ShowNext();
        StartNext();
      } catch (...) {
      }
      --restartDepth_;
    }
  }
  FirstPicture = false;
}

void TRunDovrascreen::FollowFolderListing() {
  const auto& listed = package::ListedFolders();
  if (PreviewMode || listed.empty()) return;
  const auto& list = cfg::PictureList();
  const bool onlyFolders = std::all_of(list.begin(), list.end(), [&](const std::string& entry) {
    return std::any_of(listed.begin(), listed.end(), [&](const auto& folder) { return folder.first == entry; });
  });
  if (!onlyFolders) return;
  if (package::FolderListingRuns()) {
    // No picture yet: look again shortly rather than a whole interval later.
    // At the start the listing's first pictures are usually on their way
    // already (the first tick comes at once): look again almost at once.
    if (PictureTimer.Enabled()) PictureTimer.SetInterval(Display->Picture().Empty() ? 10 : 250);
    return;
  }
  if (!list.empty()) return;
  std::string folders;
  for (const auto& [entry, folder] : listed) folders += (folders.empty() ? "" : ", ") + folder;
  TPanel& panel = host_.Panel();
  panel.Visible = true;
  panel.Tag = kEmptyFolderPanelTag;
  panel.Caption = "No pictures to show: " + std::string(listed.size() == 1 ? "the folder " : "the folders ") + folders +
                  (listed.size() == 1 ? " is" : " are") + " empty or gone.";
  host_.PanelChanged();
  // The timer goes on once a second, so that the notice comes back after
  // the status line (F1) took the panel over and gave it up again.
  PictureTimer.SetInterval(1000);
  PictureTimer.SetEnabled(true);
}

void TRunDovrascreen::SetCaption() {
  if (Exiting) return;
  Display->CaptionText = CaptionOf(CurrentPath);
}

std::string TRunDovrascreen::CaptionOf(const std::string& path) const {
  auto& s = cfg::Settings();
  if (s.ForceHideCaption || s.CaptionPosition == 0 || PreviewMode) return {};
  std::string file = FileNameOf(path);
  std::string caption;
  if (auto given = cfg::DataFileValue("captions", file)) {
    caption = *given;
  } else {
    std::size_t dot = file.rfind('.');
    caption = dot == std::string::npos ? file : file.substr(0, dot);
  }
  if (s.CaptionFormat.empty()) return caption;
  return ExpandCaptionFormat(s.CaptionFormat, CaptionFieldsOf(path, caption));
}

void TRunDovrascreen::LoadScrambled(const std::string& path) {
  std::vector<char> bytes;
  {
    std::ifstream in(util::PathOf(path), std::ios::binary);
    if (!in) return;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  for (char& b : bytes) b = char(~static_cast<unsigned char>(b));
  const std::string temp = cfg::TempImagePath() + ExtensionOf(path);
  try {
    std::ofstream out(util::PathOf(temp), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
  } catch (...) {
  }
  Display->LoadPicture(temp);
  util::DeleteFileQuiet(temp);
}

void TRunDovrascreen::TransitionDone() {
  if (!Display) return;
  ++transitionsEnded_;
  PictureTimer.SetEnabled(true);
  if (panZoom_ && cfg::Settings().PanZoom) panZoom_->Start(PictureTimer.Interval());
  PrefetchNext();
}

void TRunDovrascreen::PrefetchNext() {
  // Prepare the picture the next tick will take while this one is on
  // display. Only the sequence's next entry is known ahead; a key that
  // names another picture simply decodes it when it comes.
  if (Exiting || package::ExtractionWaiting() || SplashPending()) return;
  const auto& list = cfg::PictureList();
  const int n = int(list.size());
  if (n == 0) return;
  int index;
  if (cfg::Settings().ImageSequence == 1) {
    if (!(predictedIndex_ && predictedAfter_ == SequenceIndex)) {
      util::SharedRandom::Randomize();
      int drawn = util::SharedRandom::Next(n);
      int repeats = 0;
      while (drawn == SequenceIndex && n >= 2 && repeats < 300) {
        drawn = util::SharedRandom::Next(n);
        ++repeats;
      }
      predictedIndex_ = drawn;
      predictedAfter_ = SequenceIndex;
    }
    index = *predictedIndex_;
  } else {
    FollowListChanges();
    index = (SequenceIndex < 0) ? 0 : (SequenceIndex < n - 1 ? SequenceIndex + 1 : 0);
  }
  std::string path = list[std::size_t(index)];
  if (!cfg::Resolve(path)) return;
  if (cfg::Settings().ImageEncrypt && !cfg::IsPackaged()) return;
  prefetchPath_ = path;
  // The tick is due after the interval, or sooner when a key brought this
  // picture while the timer ran on.
  const std::uint32_t due = PictureTimer.Remaining();
  if (due <= kPrefetchLeadMs) {
    StartPrefetch();
  } else {
    prefetchTimer_.SetEnabled(false);
    prefetchTimer_.SetInterval(due - kPrefetchLeadMs);
    prefetchTimer_.SetEnabled(true);
    // Until then the show holds the picture on display and what it was
    // composed from: the storage the control keeps for its next transition
    // goes too, and the memory freed since the worker last gave it back
    // (this picture's composition steps, the transition's bitmaps).
    Display->ReleaseSpareBitmaps();
    platform::ReleaseFreeMemory();
  }
}

void TRunDovrascreen::StartPrefetch() {
  prefetchTimer_.SetEnabled(false);
  if (Exiting || !Display || prefetchPath_.empty()) return;
  PicturePrefetch::Instance().Start(prefetchPath_, Display->CompositionSettings(CaptionOf(prefetchPath_)));
}

}  // namespace show
