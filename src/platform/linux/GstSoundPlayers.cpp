// The music's file and URL players on Linux: each is a GStreamer playbin
// playing audio only through the desktop's sound server. Everything is
// asynchronous: opening and playing return at once, and what happens in the
// pipeline (the end of a song, an error such as a file that is not audio or
// a server that refuses) arrives as bus messages on the GLib main loop, the
// main thread's loop.
#include <gst/gst.h>

#include <climits>
#include <memory>
#include <stdexcept>

#include "platform/EventLoop.h"
#include "platform/Service.h"
#include "platform/SoundPlayers.h"

namespace platform::linuxos {
namespace {

bool GstReady() {
  static const bool ok = gst_init_check(nullptr, nullptr, nullptr) == TRUE;
  return ok;
}

// One playbin with what the players report: whether play was asked for,
// whether it has ended (its end, or an error), and the last position known.
class Playbin {
 public:
  explicit Playbin(std::function<void()> onEnd = {}) : onEnd_(std::move(onEnd)) {
    bin_ = gst_element_factory_make("playbin", nullptr);
    if (!bin_) throw std::runtime_error("no playbin");
    gst_object_ref_sink(bin_);
    // Audio only (and software volume): a stream with pictures opens no window.
    g_object_set(bin_, "flags", 0x2 | 0x10, nullptr);
    if (GstElement* fake = gst_element_factory_make("fakesink", nullptr)) g_object_set(bin_, "video-sink", fake, nullptr);
    GstBus* bus = gst_element_get_bus(bin_);
    watch_ = gst_bus_add_watch(bus, &Playbin::OnBus, this);
    gst_object_unref(bus);
  }
  ~Playbin() {
    if (watch_) g_source_remove(watch_);
    gst_element_set_state(bin_, GST_STATE_NULL);
    gst_object_unref(bin_);
  }
  Playbin(const Playbin&) = delete;
  Playbin& operator=(const Playbin&) = delete;

  void SetUri(const std::string& uri) {
    gst_element_set_state(bin_, GST_STATE_NULL);
    g_object_set(bin_, "uri", uri.c_str(), nullptr);
    hasUri_ = !uri.empty();
    ended_ = false;
    requested_ = false;
    lastPosMs_ = 0;
  }
  void Prepare() { gst_element_set_state(bin_, GST_STATE_PAUSED); }
  void Play() {
    ended_ = false;
    requested_ = true;
    if (gst_element_set_state(bin_, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) Finish(false);
  }
  void Stop() {
    requested_ = false;
    gst_element_set_state(bin_, GST_STATE_READY);
  }
  bool HasUri() const { return hasUri_; }
  bool Requested() const { return requested_; }
  bool Ended() const { return ended_; }
  // Milliseconds; -1 while unknown.
  long DurationMs() {
    gint64 d = 0;
    if (gst_element_query_duration(bin_, GST_FORMAT_TIME, &d) && d > 0) durationMs_ = long(d / GST_MSECOND);
    return durationMs_;
  }
  long PositionMs() {
    gint64 p = 0;
    if (!ended_ && gst_element_query_position(bin_, GST_FORMAT_TIME, &p) && p >= 0) lastPosMs_ = long(p / GST_MSECOND);
    return lastPosMs_;
  }
  bool Buffering() const { return buffering_; }

 private:
  // The end of play; `completed` when the song was played to its end. Only
  // that is notified: a song that fails (a file that is not audio, a
  // server that refuses) is just stopped, so a list of such songs cannot
  // spin from one failure to the next.
  void Finish(bool completed) {
    if (ended_) return;
    ended_ = true;
    if (durationMs_ > 0) lastPosMs_ = durationMs_;
    if (completed && onEnd_ && requested_) {
      // Handed on rather than called here: the handler may free this player.
      Service<EventLoop>::Get().PostToMainThread(onEnd_);
    }
  }
  static gboolean OnBus(GstBus*, GstMessage* msg, gpointer data) {
    auto* self = static_cast<Playbin*>(data);
    switch (GST_MESSAGE_TYPE(msg)) {
      case GST_MESSAGE_EOS:
        self->DurationMs();
        self->Finish(true);
        break;
      case GST_MESSAGE_ERROR:
        self->Finish(false);
        break;
      case GST_MESSAGE_BUFFERING: {
        gint percent = 100;
        gst_message_parse_buffering(msg, &percent);
        self->buffering_ = percent < 100;
        break;
      }
      default:
        break;
    }
    return TRUE;
  }

  GstElement* bin_ = nullptr;
  guint watch_ = 0;
  std::function<void()> onEnd_;
  bool hasUri_ = false, requested_ = false, ended_ = false, buffering_ = false;
  long lastPosMs_ = 0, durationMs_ = -1;
};

std::string FileUri(const std::string& path) {
  gchar* uri = gst_filename_to_uri(path.c_str(), nullptr);
  if (!uri) throw std::runtime_error("not a file name: " + path);
  std::string s(uri);
  g_free(uri);
  return s;
}

class GstFilePlayer final : public FilePlayer {
 public:
  explicit GstFilePlayer(std::function<void()> onNotify) : bin_(std::move(onNotify)) {}
  void Close() override {
    bin_.SetUri("");
    open_ = false;
  }
  void SetFileName(const std::string& path) override { file_ = path; }
  void Open() override {
    bin_.SetUri(FileUri(file_));
    bin_.Prepare();
    open_ = true;
  }
  void Play() override {
    if (!open_) throw std::runtime_error("no file open");
    bin_.Play();
  }
  void Stop() override { bin_.Stop(); }
  FileMode Mode() override {
    if (!open_) return FileMode::NotReady;
    return bin_.Requested() && !bin_.Ended() ? FileMode::Playing : FileMode::Stopped;
  }
  long Position() override { return bin_.PositionMs(); }
  // While the length is not known yet (the file is still being opened) it
  // reads as the largest length, so that no position counts as the end.
  long Length() override {
    long d = bin_.DurationMs();
    return d >= 0 ? d : (bin_.Ended() ? 0 : LONG_MAX);
  }

 private:
  Playbin bin_;
  std::string file_;
  bool open_ = false;
};

class GstUrlPlayer final : public UrlPlayer {
 public:
  void SetUrl(const std::string& url) override { bin_.SetUri(url); }
  void Play() override { bin_.Play(); }
  bool HasCurrentMedia() override { return bin_.HasUri(); }
  double Duration() override {
    long d = bin_.DurationMs();
    return d > 0 ? d / 1000.0 : 0.0;
  }
  double CurrentPosition() override { return bin_.PositionMs() / 1000.0; }
  int PlayState() override {
    if (!bin_.Requested() || bin_.Ended()) return 1;
    return bin_.Buffering() ? 6 : 3;
  }
  int OpenState() override { return bin_.HasUri() ? 13 : 0; }

 private:
  Playbin bin_;
};

class GstRealPlayer final : public RealPlayer {
 public:
  void SetSource(const std::string& url) override { bin_.SetUri(url); }
  void Play() override { bin_.Play(); }
  long Position() override { return bin_.PositionMs(); }
  int PlayState() override {
    if (!bin_.Requested() || bin_.Ended()) return 0;
    return bin_.Buffering() ? 2 : 3;
  }
  long Length() override { return std::max(bin_.DurationMs(), 0L); }

 private:
  Playbin bin_;
};

class GstSoundPlayers final : public SoundPlayers {
 public:
  std::unique_ptr<FilePlayer> CreateFilePlayer(std::function<void()> onNotify) override {
    if (!GstReady()) return nullptr;
    try {
      return std::make_unique<GstFilePlayer>(std::move(onNotify));
    } catch (const std::exception&) {
      return nullptr;
    }
  }
  std::unique_ptr<UrlPlayer> CreateUrlPlayer() override {
    if (!GstReady()) return nullptr;
    try {
      return std::make_unique<GstUrlPlayer>();
    } catch (const std::exception&) {
      return nullptr;
    }
  }
  std::unique_ptr<RealPlayer> CreateRealPlayer() override {
    if (!GstReady()) return nullptr;
    try {
      return std::make_unique<GstRealPlayer>();
    } catch (const std::exception&) {
      return nullptr;
    }
  }
};

}  // namespace

std::unique_ptr<SoundPlayers> MakeSoundPlayers() { return std::make_unique<GstSoundPlayers>(); }

}  // namespace platform::linuxos
