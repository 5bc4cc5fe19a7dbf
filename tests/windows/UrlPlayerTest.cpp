// The music's stream players on Windows, against a web server of the test's
// own on 127.0.0.1: whatever player the system has (the Windows Media Player
// control, Media Foundation's player) either plays the song to its end,
// reporting what the music's song-end check reads, or fails cleanly: no
// crash, no hang, no end reported for a song that never sounded. The
// RealPlayer control is driven through a stand-in registered in this
// process, and is absent where nothing is registered.
#include <gtest/gtest.h>

#include <winsock2.h>
#include <ws2tcpip.h>

#include "platform/windows/Win32.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "platform/windows/WindowsServices.h"

namespace {

using platform::RealPlayer;
using platform::UrlPlayer;

void Pump(int ms) {
  DWORD until = GetTickCount() + DWORD(ms);
  do {
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&m);
      DispatchMessageW(&m);
    }
    Sleep(10);
  } while (LONG(until - GetTickCount()) > 0);
}

// Two seconds of a 440 Hz tone, 16-bit mono, as a WAV file.
std::string ToneWav() {
  const int rate = 22050, samples = rate * 2;
  std::string data(size_t(samples) * 2, '\0');
  for (int i = 0; i < samples; ++i) {
    auto s = std::int16_t(8000 * std::sin(2 * 3.14159265358979 * 440 * i / rate));
    data[size_t(i) * 2] = char(s & 0xFF);
    data[size_t(i) * 2 + 1] = char((s >> 8) & 0xFF);
  }
  auto u32 = [](std::uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
  auto u16 = [](std::uint16_t v) { return std::string{char(v), char(v >> 8)}; };
  return "RIFF" + u32(std::uint32_t(36 + data.size())) + "WAVEfmt " + u32(16) + u16(1) + u16(1) + u32(rate) +
         u32(rate * 2) + u16(2) + u16(16) + "data" + u32(std::uint32_t(data.size())) + data;
}

// Serves one file to every request on 127.0.0.1 at a free port, until
// destroyed. Every wait is bounded.
class LoopbackServer {
 public:
  explicit LoopbackServer(std::string body, std::string type) : body_(std::move(body)), type_(std::move(type)) {
    WSADATA wsa;
    WSAStartup(MAKEWORD(2, 2), &wsa);
    listener_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(listener_, 8);
    int len = sizeof a;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }
  ~LoopbackServer() {
    stop_ = true;
    thread_.join();
    closesocket(listener_);
    WSACleanup();
  }
  std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  int Requests() const { return requests_; }

 private:
  void Serve() {
    while (!stop_) {
      fd_set set;
      FD_ZERO(&set);
      FD_SET(listener_, &set);
      timeval tv{0, 100000};
      if (select(0, &set, nullptr, nullptr, &tv) <= 0) continue;
      SOCKET s = accept(listener_, nullptr, nullptr);
      if (s == INVALID_SOCKET) continue;
      DWORD timeout = 2000;
      setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout), sizeof timeout);
      setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&timeout), sizeof timeout);
      std::string request;
      char buf[2048];
      for (int i = 0; i < 64 && request.find("\r\n\r\n") == std::string::npos; ++i) {
        int n = recv(s, buf, sizeof buf, 0);
        if (n <= 0) break;
        request.append(buf, size_t(n));
      }
      ++requests_;
      std::string head = "HTTP/1.0 200 OK\r\nContent-Type: " + type_ +
                         "\r\nContent-Length: " + std::to_string(body_.size()) + "\r\nConnection: close\r\n\r\n";
      std::string reply = request.rfind("HEAD ", 0) == 0 ? head : head + body_;
      for (size_t sent = 0; sent < reply.size() && !stop_;) {
        int n = send(s, reply.data() + sent, int(std::min<size_t>(reply.size() - sent, 65536)), 0);
        if (n <= 0) break;
        sent += size_t(n);
      }
      shutdown(s, SD_BOTH);
      closesocket(s);
    }
  }
  std::string body_, type_;
  SOCKET listener_ = INVALID_SOCKET;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> requests_{0};
  std::thread thread_;
};

// What the music's song-end check decides from a URL player's values.
bool ReadsAsEnded(UrlPlayer& p) {
  if (!p.HasCurrentMedia()) return false;
  double duration = p.Duration(), position = p.CurrentPosition();
  return (duration > 0 || position > 0) && position >= duration - 1 && (p.PlayState() < 2 || p.OpenState() == 0);
}

struct Outcome {
  bool ended = false;
  bool played = false;  // reported playing at some point
  double duration = 0;
};

// Plays `url` for up to `ms` milliseconds, the message loop running, and
// watches it as the song-end check does. A player that has not started
// after three seconds and reads as neither playing nor opening has given up.
Outcome PlayFor(UrlPlayer& p, const std::string& url, int ms) {
  Outcome o;
  p.SetUrl(url);
  p.Play();
  EXPECT_TRUE(p.HasCurrentMedia());
  for (int waited = 0; waited < ms && !o.ended; waited += 100) {
    Pump(100);
      if (p.PlayState() == 3) o.played = true;
      o.duration = std::max(o.duration, p.Duration());
      o.ended = ReadsAsEnded(p);
    if (waited >= 3000 && !o.played && p.PlayState() < 2) break;
  }
  return o;
}

class UrlPlayerTest : public testing::TestWithParam<const char*> {
 protected:
  std::unique_ptr<UrlPlayer> Make() {
    std::string which = GetParam();
    if (which == "control") return platform::windows::MakeMediaPlayerControl();
    if (which == "media foundation") return platform::windows::MakeMediaFoundationPlayer();
    return platform::windows::MakeUrlPlayer();
  }
};

TEST_P(UrlPlayerTest, PlaysASongFromALoopbackServerToItsEndOrFailsCleanly) {
  auto player = Make();
  if (!player) {
    std::printf("%s: not available here\n", GetParam());
    return;
  }
  LoopbackServer server(ToneWav(), "audio/wav");
  Outcome o = PlayFor(*player, server.Url("/tone.wav"), 8000);
  std::printf("%s: requests %d, played %d, duration %.2f s, ended %d\n", GetParam(), server.Requests(),
              int(o.played), o.duration, int(o.ended));
  if (o.played) {
    // It sounded: the end of the two-second song is reported in time.
    EXPECT_TRUE(o.ended);
    EXPECT_NEAR(o.duration, 2.0, 0.2);
  } else {
    // It could not play (no sound device, no decoder): it stays silent and
    // never reads as an ended song, so the music does not run on.
    EXPECT_FALSE(o.ended);
    EXPECT_LT(player->PlayState(), 3);
  }
  // A second song on the same player, from a port where nobody listens: no
  // end either, and freeing the player afterwards is clean.
  Outcome r = PlayFor(*player, "http://127.0.0.1:1/none.wav", 1500);
  EXPECT_FALSE(r.ended);
  EXPECT_FALSE(r.played);
  player.reset();
  Pump(200);  // late answers for a freed player are dropped
}

TEST_P(UrlPlayerTest, FreedWhileOpeningWithoutWaiting) {
  LoopbackServer server(ToneWav(), "audio/wav");
  for (int i = 0; i < 3; ++i) {
    auto player = Make();
    if (!player) return;
    player->SetUrl(server.Url("/tone.wav"));
    player->Play();
    Pump(20 * i);
  }
  Pump(300);
}

INSTANTIATE_TEST_SUITE_P(Players, UrlPlayerTest, testing::Values("control", "media foundation", "first available"));

// ---- RealPlayer control ----

// {CFCDAA03-8BE4-11CF-B84B-0020AFBBCCFA}, the control's class.
constexpr CLSID kRealPlayerControl = {0xcfcdaa03, 0x8be4, 0x11cf, {0xb8, 0x4b, 0x00, 0x20, 0xaf, 0xbb, 0xcc, 0xfa}};

// A stand-in for the control: automation by name, recording what it is
// told and answering the values set by the test.
class FakeRealControl final : public IDispatch {
 public:
  std::map<std::wstring, std::wstring> props;
  std::vector<std::wstring> calls;
  long position = 0, state = 0, length = 0;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (riid == IID_IUnknown || riid == IID_IDispatch) {
      *out = static_cast<IDispatch*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
  ULONG STDMETHODCALLTYPE Release() override { return --refs; }  // owned by the test
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* n) override {
    *n = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT n, LCID, DISPID* ids) override {
    for (UINT i = 0; i < n; ++i) {
      auto it = std::find(kNames.begin(), kNames.end(), std::wstring(names[i]));
      if (it == kNames.end()) return DISP_E_UNKNOWNNAME;
      ids[i] = DISPID(it - kNames.begin() + 1);
    }
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* p, VARIANT* result,
                                   EXCEPINFO*, UINT*) override {
    if (id < 1 || size_t(id) > kNames.size()) return DISP_E_MEMBERNOTFOUND;
    std::wstring name = kNames[size_t(id) - 1];
    if (flags & DISPATCH_PROPERTYPUT) {
      VARIANT v;
      VariantInit(&v);
      if (p->cArgs != 1 || FAILED(VariantChangeType(&v, &p->rgvarg[0], VARIANT_ALPHABOOL, VT_BSTR))) return DISP_E_TYPEMISMATCH;
      props[name] = v.bstrVal;
      VariantClear(&v);
      return S_OK;
    }
    calls.push_back(name);
    if (result) {
      VariantInit(result);
      result->vt = VT_I4;
      result->lVal = name == L"GetPosition" ? position : name == L"GetPlayState" ? state
                     : name == L"GetLength"   ? length
                                              : 0;
    }
    return S_OK;
  }
  ULONG refs = 1;

 private:
  const std::vector<std::wstring> kNames{L"Source",      L"AutoGotoURL",  L"DoPlay",   L"DoStop",
                                         L"GetPosition", L"GetPlayState", L"GetLength"};
};

class FakeFactory final : public IClassFactory {
 public:
  explicit FakeFactory(FakeRealControl& c) : control(c) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (riid == IID_IUnknown || riid == IID_IClassFactory) {
      *out = static_cast<IClassFactory*>(this);
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown*, REFIID riid, void** out) override {
    return control.QueryInterface(riid, out);
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }
  FakeRealControl& control;
};

TEST(RealPlayerControlTest, AbsentWhereTheControlIsNotRegistered) {
  // Wine and a Windows without RealPlayer: the song stays silent.
  EXPECT_EQ(platform::windows::MakeRealPlayerControl(), nullptr);
}

TEST(RealPlayerControlTest, DrivesARegisteredControlByName) {
  FakeRealControl control;
  FakeFactory factory(control);
  DWORD cookie = 0;
  ASSERT_EQ(CoRegisterClassObject(kRealPlayerControl, &factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie),
            S_OK);
  {
    std::unique_ptr<RealPlayer> p = platform::windows::MakeRealPlayerControl();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(control.props[L"AutoGotoURL"], L"False");
    p->SetSource("rtsp://127.0.0.1/song.rm");
    p->Play();
    EXPECT_EQ(control.props[L"Source"], L"rtsp://127.0.0.1/song.rm");
    control.position = 61000;
    control.state = 3;
    control.length = 62000;
    EXPECT_EQ(p->Position(), 61000);
    EXPECT_EQ(p->PlayState(), 3);
    EXPECT_EQ(p->Length(), 62000);
  }
  CoRevokeClassObject(cookie);
  EXPECT_EQ(control.calls.front(), L"DoPlay");
  EXPECT_EQ(control.calls.back(), L"DoStop");  // stopped when freed
  EXPECT_EQ(control.refs, 1u);                 // and let go of
}

}  // namespace
