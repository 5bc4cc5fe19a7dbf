// The music's players for streams on Windows.
//
// URL player: the Windows Media Player control (its OCX, created without a
// window and with the "invisible" user interface) where it is registered;
// otherwise Media Foundation's simple player (MFPlay), whose library is
// loaded at run time so that the engine still starts where it is absent.
// MFPlay answers on the thread that created it, through that thread's
// message queue: the main thread's message loop serves it.
//
// RealMedia player: the RealPlayer control where it is registered, driven
// through its automation interface by name. Where it is not, there is no
// RealMedia player: such a song does not sound.
//
// Both players report the values the music's song-end check reads, with the
// same meaning as the control they stand for (see SoundPlayers.h). A stream
// that fails (a server that refuses, data that is not audio) reads as
// stopped at the position it reached, so only a song that played for a
// while can count as ended; one that never started simply stays silent.
#include "platform/windows/Win32.h"

#include <objbase.h>
#include <ole2.h>
#include <oleauto.h>
#include <mfplay.h>
#include <wmp.h>

#include <atomic>
#include <memory>
#include <string>

#include "platform/SoundPlayers.h"
#include "platform/windows/WindowsServices.h"
#include "platform/windows/WindowsText.h"

namespace platform::windows {
namespace {

// COM for the calling thread (the main thread), once.
void EnsureCom() {
  thread_local struct Com {
    HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    ~Com() {
      if (SUCCEEDED(hr)) CoUninitialize();
    }
  } com;
  (void)com;
}

template <class T>
void ReleaseAndClear(T*& p) {
  if (p) p->Release();
  p = nullptr;
}

class Bstr {
 public:
  explicit Bstr(const std::wstring& s) : b_(SysAllocStringLen(s.data(), UINT(s.size()))) {}
  ~Bstr() { SysFreeString(b_); }
  Bstr(const Bstr&) = delete;
  Bstr& operator=(const Bstr&) = delete;
  operator BSTR() const { return b_; }

 private:
  BSTR b_;
};

// ---- Windows Media Player control ----

// {6BF52A52-394A-11D3-B153-00C04F79FAA6}
constexpr CLSID kWindowsMediaPlayer = {0x6bf52a52, 0x394a, 0x11d3, {0xb1, 0x53, 0x00, 0xc0, 0x4f, 0x79, 0xfa, 0xa6}};

// The site the control is embedded in: it has no window and nothing to
// offer, but a control expects to be told it has a container.
class EmptyClientSite final : public IOleClientSite {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (!out) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IOleClientSite) {
      *out = static_cast<IOleClientSite*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    ULONG n = --refs_;
    if (n == 0) delete this;
    return n;
  }
  HRESULT STDMETHODCALLTYPE SaveObject() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetMoniker(DWORD, DWORD, IMoniker** m) override {
    if (m) *m = nullptr;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE GetContainer(IOleContainer** c) override {
    if (c) *c = nullptr;
    return E_NOINTERFACE;
  }
  HRESULT STDMETHODCALLTYPE ShowObject() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnShowWindow(BOOL) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE RequestNewObjectLayout() override { return E_NOTIMPL; }

 private:
  std::atomic<ULONG> refs_{1};
};

class WmpUrlPlayer final : public UrlPlayer {
 public:
  explicit WmpUrlPlayer(IWMPPlayer* player) : player_(player) {
    IOleObject* ole = nullptr;
    if (SUCCEEDED(player_->QueryInterface(IID_IOleObject, reinterpret_cast<void**>(&ole))) && ole) {
      auto* site = new EmptyClientSite;
      ole->SetClientSite(site);
      site->Release();
      ole->Release();
    }
    // Setting the URL only opens it; Play starts it, once.
    IWMPSettings* settings = nullptr;
    if (SUCCEEDED(player_->get_settings(&settings)) && settings) {
      settings->put_autoStart(VARIANT_FALSE);
      settings->Release();
    }
  }
  ~WmpUrlPlayer() override {
    if (IWMPControls* c = Controls()) {
      c->stop();
      c->Release();
    }
    player_->close();
    IOleObject* ole = nullptr;
    if (SUCCEEDED(player_->QueryInterface(IID_IOleObject, reinterpret_cast<void**>(&ole))) && ole) {
      ole->Close(OLECLOSE_NOSAVE);
      ole->SetClientSite(nullptr);
      ole->Release();
    }
    player_->Release();
  }
  void SetUrl(const std::string& url) override { player_->put_URL(Bstr(Widen(url))); }
  void Play() override {
    IWMPControls* c = Controls();
    if (!c) return;
    c->play();
    c->Release();
  }
  bool HasCurrentMedia() override {
    IWMPMedia* m = nullptr;
    bool has = SUCCEEDED(player_->get_currentMedia(&m)) && m;
    ReleaseAndClear(m);
    return has;
  }
  double Duration() override {
    IWMPMedia* m = nullptr;
    double d = 0;
    if (SUCCEEDED(player_->get_currentMedia(&m)) && m && FAILED(m->get_duration(&d))) d = 0;
    ReleaseAndClear(m);
    return d;
  }
  double CurrentPosition() override {
    IWMPControls* c = Controls();
    double p = 0;
    if (c && FAILED(c->get_currentPosition(&p))) p = 0;
    ReleaseAndClear(c);
    return p;
  }
  int PlayState() override {
    WMPPlayState s = wmppsUndefined;
    return SUCCEEDED(player_->get_playState(&s)) ? int(s) : 0;
  }
  int OpenState() override {
    WMPOpenState s = wmposUndefined;
    return SUCCEEDED(player_->get_openState(&s)) ? int(s) : 0;
  }

 private:
  IWMPControls* Controls() {
    IWMPControls* c = nullptr;
    if (FAILED(player_->get_controls(&c))) return nullptr;
    return c;
  }
  IWMPPlayer* player_;
};

// ---- Media Foundation's player ----

using MfpCreateFn = HRESULT(WINAPI*)(LPCWSTR, BOOL, MFP_CREATION_OPTIONS, IMFPMediaPlayerCallback*, HWND,
                                     IMFPMediaPlayer**);
using MfStartupFn = HRESULT(WINAPI*)(ULONG, DWORD);

// MFPlay's entry point, looked up once; null where the library is missing.
// Media Foundation is started once for the process and the libraries stay
// loaded.
MfpCreateFn MediaFoundationPlayer() {
  static const MfpCreateFn create = []() -> MfpCreateFn {
    HMODULE plat = LoadLibraryW(L"mfplat.dll");
    HMODULE play = LoadLibraryW(L"mfplay.dll");
    if (!plat || !play) return nullptr;
    auto startup = reinterpret_cast<MfStartupFn>(reinterpret_cast<void*>(GetProcAddress(plat, "MFStartup")));
    auto fn = reinterpret_cast<MfpCreateFn>(reinterpret_cast<void*>(GetProcAddress(play, "MFPCreateMediaPlayer")));
    constexpr ULONG kMediaFoundationVersion = 0x00020070;
    if (!startup || !fn || FAILED(startup(kMediaFoundationVersion, 0))) return nullptr;
    return fn;
  }();
  return create;
}

double Seconds(const PROPVARIANT& v) {
  if (v.vt == VT_I8) return double(v.hVal.QuadPart) / 1e7;
  if (v.vt == VT_UI8) return double(v.uhVal.QuadPart) / 1e7;
  return 0;
}

class MfUrlPlayer;

// MFPlay holds its callback by reference count; the player may be gone
// before MFPlay lets go of it, so the callback only forwards while attached.
class MfCallback final : public IMFPMediaPlayerCallback {
 public:
  explicit MfCallback(MfUrlPlayer* owner) : owner_(owner) {}
  void Detach() { owner_ = nullptr; }
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (!out) return E_POINTER;
    if (riid == __uuidof(IUnknown) || riid == __uuidof(IMFPMediaPlayerCallback)) {
      *out = static_cast<IMFPMediaPlayerCallback*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    ULONG n = --refs_;
    if (n == 0) delete this;
    return n;
  }
  void STDMETHODCALLTYPE OnMediaPlayerEvent(MFP_EVENT_HEADER* event) override;

 private:
  std::atomic<ULONG> refs_{1};
  MfUrlPlayer* owner_;
};

class MfUrlPlayer final : public UrlPlayer {
 public:
  static std::unique_ptr<MfUrlPlayer> Create(MfpCreateFn create) {
    auto self = std::unique_ptr<MfUrlPlayer>(new MfUrlPlayer);
    if (FAILED(create(nullptr, FALSE, MFP_OPTION_NONE, self->callback_, nullptr, &self->player_)) ||
        !self->player_)
      return nullptr;
    return self;
  }
  ~MfUrlPlayer() override {
    callback_->Detach();
    if (player_) {
      player_->Stop();
      player_->Shutdown();
    }
    ReleaseAndClear(player_);
    callback_->Release();
  }
  void SetUrl(const std::string& url) override {
    ++generation_;
    url_ = url;
    itemSet_ = requested_ = ended_ = failed_ = false;
    positionSec_ = durationSec_ = 0;
    player_->Stop();
    player_->ClearMediaItem();
    if (url_.empty()) return;
    // Opened in the background: a server that does not answer delays nothing.
    if (FAILED(player_->CreateMediaItemFromURL(Widen(url_).c_str(), FALSE, generation_, nullptr))) failed_ = true;
  }
  void Play() override {
    if (url_.empty()) return;
    requested_ = true;
    ended_ = false;
    if (itemSet_ && FAILED(player_->Play())) failed_ = true;
  }
  bool HasCurrentMedia() override { return !url_.empty(); }
  double Duration() override {
    if (itemSet_ && !ended_) {
      PROPVARIANT v;
      PropVariantInit(&v);
      if (SUCCEEDED(player_->GetDuration(GUID_NULL, &v))) durationSec_ = Seconds(v);
      PropVariantClear(&v);
    }
    return durationSec_;
  }
  double CurrentPosition() override {
    if (itemSet_ && !ended_ && !failed_) {
      PROPVARIANT v;
      PropVariantInit(&v);
      if (SUCCEEDED(player_->GetPosition(GUID_NULL, &v))) positionSec_ = Seconds(v);
      PropVariantClear(&v);
    }
    return positionSec_;
  }
  int PlayState() override {
    if (!requested_ || ended_ || failed_) return 1;  // stopped
    MFP_MEDIAPLAYER_STATE s = MFP_MEDIAPLAYER_STATE_EMPTY;
    if (FAILED(player_->GetState(&s))) return 1;
    if (s == MFP_MEDIAPLAYER_STATE_PLAYING) return 3;
    if (s == MFP_MEDIAPLAYER_STATE_PAUSED) return 2;
    return 9;  // still opening: transitioning
  }
  int OpenState() override { return url_.empty() ? 0 : 13; }

  void OnEvent(MFP_EVENT_HEADER* e) {
    switch (e->eEventType) {
      case MFP_EVENT_TYPE_MEDIAITEM_CREATED: {
        auto* created = MFP_GET_MEDIAITEM_CREATED_EVENT(e);
        if (created->dwUserData != generation_) break;  // an earlier song's
        if (FAILED(e->hrEvent) || !created->pMediaItem || FAILED(player_->SetMediaItem(created->pMediaItem)))
          failed_ = true;
        break;
      }
      case MFP_EVENT_TYPE_MEDIAITEM_SET:
        if (FAILED(e->hrEvent)) {
          failed_ = true;
          break;
        }
        itemSet_ = true;
        Duration();
        if (requested_ && FAILED(player_->Play())) failed_ = true;
        break;
      case MFP_EVENT_TYPE_PLAYBACK_ENDED:
        Duration();
        ended_ = true;
        if (durationSec_ > 0) positionSec_ = durationSec_;
        break;
      case MFP_EVENT_TYPE_ERROR:
        CurrentPosition();
        failed_ = true;
        break;
      default:
        if (FAILED(e->hrEvent)) {
          CurrentPosition();
          failed_ = true;
        }
        break;
    }
  }

 private:
  MfUrlPlayer() : callback_(new MfCallback(this)) {}

  MfCallback* callback_;
  IMFPMediaPlayer* player_ = nullptr;
  std::string url_;
  DWORD_PTR generation_ = 0;
  bool itemSet_ = false, requested_ = false, ended_ = false, failed_ = false;
  double positionSec_ = 0, durationSec_ = 0;
};

void MfCallback::OnMediaPlayerEvent(MFP_EVENT_HEADER* event) {
  if (owner_ && event) owner_->OnEvent(event);
}

// ---- RealPlayer control ----

// {CFCDAA03-8BE4-11CF-B84B-0020AFBBCCFA}
constexpr CLSID kRealPlayerControl = {0xcfcdaa03, 0x8be4, 0x11cf, {0xb8, 0x4b, 0x00, 0x20, 0xaf, 0xbb, 0xcc, 0xfa}};

class RealPlayerControl final : public RealPlayer {
 public:
  explicit RealPlayerControl(IDispatch* control) : control_(control) {
    VARIANT off;
    VariantInit(&off);
    off.vt = VT_BOOL;
    off.boolVal = VARIANT_FALSE;
    Put(L"AutoGotoURL", off);
  }
  ~RealPlayerControl() override {
    Call(L"DoStop");
    control_->Release();
  }
  void SetSource(const std::string& url) override {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BSTR;
    v.bstrVal = SysAllocString(Widen(url).c_str());
    Put(L"Source", v);
    VariantClear(&v);
  }
  void Play() override { Call(L"DoPlay"); }
  long Position() override { return Call(L"GetPosition"); }
  int PlayState() override { return int(Call(L"GetPlayState")); }
  long Length() override { return Call(L"GetLength"); }

 private:
  DISPID Id(const wchar_t* name) {
    DISPID id = DISPID_UNKNOWN;
    LPOLESTR n = const_cast<LPOLESTR>(name);
    if (FAILED(control_->GetIDsOfNames(IID_NULL, &n, 1, LOCALE_USER_DEFAULT, &id))) return DISPID_UNKNOWN;
    return id;
  }
  void Put(const wchar_t* name, VARIANT& value) {
    DISPID id = Id(name);
    if (id == DISPID_UNKNOWN) return;
    DISPID named = DISPID_PROPERTYPUT;
    DISPPARAMS p{&value, &named, 1, 1};
    control_->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYPUT, &p, nullptr, nullptr, nullptr);
  }
  // A method without arguments; its result as a number (0 when it has none).
  long Call(const wchar_t* name) {
    DISPID id = Id(name);
    if (id == DISPID_UNKNOWN) return 0;
    DISPPARAMS p{nullptr, nullptr, 0, 0};
    VARIANT r;
    VariantInit(&r);
    long n = 0;
    if (SUCCEEDED(control_->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD | DISPATCH_PROPERTYGET, &p,
                                   &r, nullptr, nullptr)) &&
        SUCCEEDED(VariantChangeType(&r, &r, 0, VT_I4)))
      n = r.lVal;
    VariantClear(&r);
    return n;
  }
  IDispatch* control_;
};

}  // namespace

std::unique_ptr<UrlPlayer> MakeMediaPlayerControl() {
  EnsureCom();
  IWMPPlayer* player = nullptr;
  if (FAILED(CoCreateInstance(kWindowsMediaPlayer, nullptr, CLSCTX_INPROC_SERVER, __uuidof(IWMPPlayer),
                              reinterpret_cast<void**>(&player))) ||
      !player)
    return nullptr;
  player->put_uiMode(Bstr(L"invisible"));
  return std::make_unique<WmpUrlPlayer>(player);
}

std::unique_ptr<UrlPlayer> MakeMediaFoundationPlayer() {
  EnsureCom();
  MfpCreateFn create = MediaFoundationPlayer();
  if (!create) return nullptr;
  return MfUrlPlayer::Create(create);
}

std::unique_ptr<UrlPlayer> MakeUrlPlayer() {
  if (auto p = MakeMediaPlayerControl()) return p;
  return MakeMediaFoundationPlayer();
}

std::unique_ptr<RealPlayer> MakeRealPlayerControl() {
  EnsureCom();
  CLSID clsid = kRealPlayerControl;
  CLSID registered;
  if (SUCCEEDED(CLSIDFromProgID(L"rmocx.RealPlayer G2 Control", &registered))) clsid = registered;
  IDispatch* control = nullptr;
  if (FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                              reinterpret_cast<void**>(&control))) ||
      !control)
    return nullptr;
  return std::make_unique<RealPlayerControl>(control);
}

}  // namespace platform::windows
