/*
 * Works out the user's folders, the program's own path and a key for the current display from
 * environment variables, the XDG user folder file and /proc. The small lookup functions come
 * first, and LinuxPaths answers through them. An empty string means that no answer was found or
 * that a folder was refused.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>

#include "platform/linux/LinuxFoundation.h"
#include "util/Text.h"

namespace platform::linuxos {
namespace {

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

std::string Home() {
  std::string h = Env("HOME");
  return h.empty() ? std::string("/tmp") : h;
}

// A value that is not absolute counts as unset. The fallback is joined straight onto the home
// folder, so it must begin with a slash.
std::string XdgDir(const char* var, const char* fallback) {
  std::string v = Env(var);
  if (!v.empty() && v.front() == '/') return v;
  return Home() + fallback;
}

// A folder of ~/.config/user-dirs.dirs (XDG_DESKTOP_DIR="$HOME/Desktop").
std::string UserDir(const std::string& key, const char* fallback) {
  std::ifstream in(XdgDir("XDG_CONFIG_HOME", "/.config") + "/user-dirs.dirs");
  std::string line;
  while (std::getline(in, line)) {
    // Matching the key with its "=" from the first column passes over commented lines and longer
    // keys that begin the same way.
    if (!line.starts_with(key + "=")) continue;
    std::string v(util::Trim(std::string_view(line).substr(key.size() + 1)));
    if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
    // With HOME=/home/u, "$HOME/Pictures" becomes /home/u/Pictures. A result that is still not
    // absolute is passed over, and the search goes on to the next line.
    v = util::ReplaceAll(v, "$HOME", Home());
    if (!v.empty() && v.front() == '/') return v;
  }
  return Home() + fallback;
}

// Letters, digits, ".", "_" and "-" as they are; anything else as "_".
std::string PlainName(std::string_view text) {
  std::string out;
  for (char c : text) {
    // The test is per byte, so a two-byte UTF-8 letter becomes two underscores.
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
                 c == '-';
    out += plain ? c : '_';
  }
  return out;
}

class LinuxPaths : public Paths {
 public:
  std::string SystemDir() override { return XdgDir("XDG_DATA_HOME", "/.local/share") + "/imagesaver/system/"; }

  std::string DisplayKey() override {
    // The display GTK opens: Wayland's when there is one, else the X
    // server's ("host:number.screen"; the screens of one server are one
    // display).
    std::string wayland = Env("WAYLAND_DISPLAY");
    if (!wayland.empty()) {
      // The variable may hold a full socket path: /run/user/1000/wayland-1 and plain wayland-1
      // both give "wl-wayland-1".
      std::size_t slash = wayland.rfind('/');
      return "wl-" + PlainName(slash == std::string::npos ? wayland : wayland.substr(slash + 1));
    }
    std::string x = Env("DISPLAY");
    // The last colon is the one before the display number, since a host may contain colons itself.
    // "localhost:10.0" gives "x11-localhost-10", and ":0.1" gives "x11-0".
    std::size_t colon = x.rfind(':');
    if (colon == std::string::npos) return std::string();
    std::string host = x.substr(0, colon);
    std::string number = x.substr(colon + 1);
    if (std::size_t dot = number.find('.'); dot != std::string::npos) number.resize(dot);
    if (number.empty()) return std::string();
    return "x11-" + (host.empty() ? std::string() : PlainName(host) + "-") + PlainName(number);
  }

 protected:
  std::string DetectProgramPath() override {
    char buf[4096];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    // readlink writes no terminating zero, so the string is built from the returned length.
    return n > 0 ? std::string(buf, size_t(n)) : std::string();
  }

  std::string DetectTempDir() override {
    std::string base = Env("TMPDIR");
    struct stat st {};
    if (base.empty() || base.front() != '/' || stat(base.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) base = "/tmp";
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    std::string dir = base + "/imagesaver-" + std::to_string(geteuid());
    mkdir(dir.c_str(), 0700);  // fails harmlessly when it exists
    // Only a real folder that belongs to this user is private: anyone could
    // have created the name first in a shared /tmp.
    if (lstat(dir.c_str(), &st) != 0 || S_ISLNK(st.st_mode) || !S_ISDIR(st.st_mode) || st.st_uid != geteuid())
      return std::string();
    // mkdir leaves an existing folder's mode alone. One found with 0755 has 055 open to others and
    // is tightened here, or refused if that fails.
    if ((st.st_mode & 077) != 0 && chmod(dir.c_str(), 0700) != 0) return std::string();
    return dir + "/";
  }

  std::string DetectEngineLibraryDir() override {
#ifdef IMAGESAVER_ENGINE_LIBDIR
    std::string dir = IMAGESAVER_ENGINE_LIBDIR;
    struct stat st {};
    // The path is fixed at build time, so it is checked on the running machine before use.
    if (dir.empty() || dir.front() != '/' || stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::string();
    if (dir.back() != '/') dir += '/';
    return dir;
#else
    return std::string();
#endif
  }

  // Names match in any letter case, and an unknown one gives an empty string. The folders come
  // back without an added trailing slash, unlike the temporary folder.
  std::string DetectKnownFolder(std::string_view name) override {
    std::string n = util::LowerCase(name);
    if (n == "appdata" || n == "local appdata") return XdgDir("XDG_DATA_HOME", "/.local/share");
    if (n == "cache") return XdgDir("XDG_CACHE_HOME", "/.cache");
    if (n == "desktop") return UserDir("XDG_DESKTOP_DIR", "/Desktop");
    if (n == "personal") return UserDir("XDG_DOCUMENTS_DIR", "/Documents");
    if (n == "my pictures") return UserDir("XDG_PICTURES_DIR", "/Pictures");
    if (n == "my music") return UserDir("XDG_MUSIC_DIR", "/Music");
    if (n == "my video") return UserDir("XDG_VIDEOS_DIR", "/Videos");
    if (n == "fonts") return XdgDir("XDG_DATA_HOME", "/.local/share") + "/fonts";
    if (n == "programfilesdir") return "/opt";
    if (n == "commonfilesdir") return "/usr/share";
    return std::string();
  }
};
}  // namespace

std::unique_ptr<Paths> MakePaths() { return std::make_unique<LinuxPaths>(); }

}  // namespace platform::linuxos
