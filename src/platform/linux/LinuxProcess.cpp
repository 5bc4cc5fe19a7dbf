#include "platform/linux/LinuxProcess.h"

#include <gio/gio.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

namespace platform::linuxos {

namespace {

// Quotes a word for /bin/sh: inside single quotes only "'" needs care.
std::string ShellQuote(const std::string& word) {
  std::string out = "'";
  for (char c : word) {
    if (c == '\'') out += "'\\''";
    else out += c;
  }
  return out + "'";
}

std::string FindInPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
  std::stringstream ss(dirs);
  std::string dir;
  while (std::getline(ss, dir, ':')) {
    if (dir.empty()) continue;
    std::string candidate = dir + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  std::stringstream ss(text);
  while (std::getline(ss, line)) lines.push_back(line);
  return lines;
}

bool StartsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// The folder of the links to savers whose paths XScreenSaver cannot take as
// they stand: $XDG_DATA_HOME/imagesaver/hacks (or ~/.local/share/...).
std::string HackLinkFolder() {
  const char* data = std::getenv("XDG_DATA_HOME");
  if (data && *data == '/') return std::string(data) + "/imagesaver/hacks";
  const char* home = std::getenv("HOME");
  if (!home || *home != '/') return {};
  return std::string(home) + "/.local/share/imagesaver/hacks";
}

// Reads ~/.xscreensaver ("" when it does not exist yet).
std::string ReadSettingsFile(const std::string& file) {
  std::string text;
  std::ifstream in(file, std::ios::binary);
  if (in) text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return text;
}

// Replaces the file as a whole, keeping its mode, so that a failure leaves
// the old one. A running XScreenSaver reads the file again when it changes.
bool ReplaceSettingsFile(const std::string& file, const std::string& text) {
  std::string temp = file + ".imagesaver-tmp";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out << text;
    if (!out.flush()) {
      unlink(temp.c_str());
      return false;
    }
  }
  struct stat st;
  if (stat(file.c_str(), &st) == 0) chmod(temp.c_str(), st.st_mode & 07777);
  if (rename(temp.c_str(), file.c_str()) != 0) {
    unlink(temp.c_str());
    return false;
  }
  return true;
}

bool MakeFolders(const std::string& folder) {
  GError* error = nullptr;
  GFile* file = g_file_new_for_path(folder.c_str());
  gboolean ok = g_file_make_directory_with_parents(file, nullptr, &error);
  if (!ok && error && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_EXISTS)) ok = TRUE;
  if (error) g_error_free(error);
  g_object_unref(file);
  return ok;
}

bool LaunchUri(const std::string& uri) {
  GError* error = nullptr;
  gboolean ok = g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error);
  if (error) g_error_free(error);
  return ok;
}

class LinuxProcess : public Process {
 public:
  bool StartHidden(const std::string& commandLine) override {
    gchar** argv = nullptr;
    if (!g_shell_parse_argv(commandLine.c_str(), nullptr, &argv, nullptr)) return false;
    gboolean ok = g_spawn_async(nullptr, argv, nullptr,
                                GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL |
                                            G_SPAWN_STDERR_TO_DEV_NULL),
                                nullptr, nullptr, nullptr, nullptr);
    g_strfreev(argv);
    return ok;
  }

  bool SelectScreenSaver(const std::string& programPath, const std::string& title) override {
    if (FindInPath("xscreensaver").empty()) return false;  // no screensaver that runs other programs
    const char* home = std::getenv("HOME");
    if (!home || !*home) return false;
    const std::string file = std::string(home) + "/.xscreensaver";
    const std::string text = ReadSettingsFile(file);
    std::string link;
    if (!IsPlainCommandWord(programPath)) {
      const std::string folder = HackLinkFolder();
      link = HackLinkPath(folder, programPath);
      if (!link.empty() && MakeFolders(folder)) {
        // The link is made anew: an old one may point at a saver since moved.
        unlink(link.c_str());
        if (symlink(programPath.c_str(), link.c_str()) != 0) link.clear();
      } else {
        link.clear();
      }
    }
    return ReplaceSettingsFile(file, AddToXScreenSaverSettings(text, title, programPath, link));
  }

  bool RemoveScreenSaver(const std::string& programPath) override {
    const char* home = std::getenv("HOME");
    if (!home || !*home) return false;
    const std::string file = std::string(home) + "/.xscreensaver";
    const std::string text = ReadSettingsFile(file);
    if (text.empty()) return false;
    const std::string link = IsPlainCommandWord(programPath) ? std::string() : HackLinkPath(HackLinkFolder(), programPath);
    const std::string updated = RemoveFromXScreenSaverSettings(text, programPath, link);
    if (updated == text || !ReplaceSettingsFile(file, updated)) return false;
    if (!link.empty()) unlink(link.c_str());
    return true;
  }

  bool OpenUrl(const std::string& address) override {
    if (address.empty()) return false;
    std::string scheme = address.substr(0, 7);
    for (char& c : scheme) c = g_ascii_tolower(c);
    if (address.find("://") != std::string::npos || scheme == "mailto:") {
      return LaunchUri(address);
    }
    // An address without scheme: a file when one exists, else the web.
    if (g_file_test(address.c_str(), G_FILE_TEST_EXISTS)) return OpenFile(address);
    return LaunchUri("http://" + address);
  }

  bool OpenFile(const std::string& path) override {
    GFile* file = g_file_new_for_path(path.c_str());
    gchar* uri = g_file_get_uri(file);
    bool ok = LaunchUri(uri);
    g_free(uri);
    g_object_unref(file);
    return ok;
  }

  // Linux has no screen-saver password dialog to hand over to.
  int ChangeScreenSaverPassword(std::uint64_t) override { return -1; }
};

}  // namespace

bool IsPlainCommandWord(const std::string& word) {
  if (word.empty()) return false;
  for (char c : word) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '/' || c == '.' || c == '_' || c == '-' || c == '+' || c == ',' || c == '@' ||
                       c == '%' || c == ':' || c == '=';
    if (!plain) return false;
  }
  return true;
}

std::string HackLinkPath(const std::string& folder, const std::string& programPath) {
  if (!IsPlainCommandWord(folder) || folder[0] != '/') return {};
  // The saver's own name with every other character made "_", after a
  // number from the whole path, so that two savers of one name in two
  // folders get links of their own.
  std::uint32_t hash = 2166136261u;
  for (unsigned char c : programPath) hash = (hash ^ c) * 16777619u;
  const std::size_t slash = programPath.find_last_of('/');
  std::string name = slash == std::string::npos ? programPath : programPath.substr(slash + 1);
  for (char& c : name) {
    if (!IsPlainCommandWord(std::string(1, c)) || c == '/') c = '_';
  }
  char prefix[16];
  std::snprintf(prefix, sizeof prefix, "%08x-", unsigned(hash));
  return folder + "/" + prefix + name;
}

namespace {

// True when the line of the "programs:" list holds an entry of the saver in
// any form an install wrote: the path as it stands or its link (today), the
// path quoted for the shell (earlier installs), or with "/s" (installs
// before the hack protocol). Each only as a word of its own: "/a/x.scr
// --root" is not "/b/a/x.scr --root".
bool ListsSaver(const std::string& line, const std::string& programPath, const std::string& linkPath) {
  std::vector<std::string> forms = {ShellQuote(programPath) + " --root", ShellQuote(programPath) + " /s"};
  if (IsPlainCommandWord(programPath)) forms.push_back(programPath + " --root");
  if (!linkPath.empty()) forms.push_back(linkPath + " --root");
  for (const std::string& form : forms) {
    for (std::size_t at = line.find(form); at != std::string::npos; at = line.find(form, at + 1)) {
      const std::size_t end = at + form.size();
      const bool starts = at == 0 || line[at - 1] == ' ' || line[at - 1] == '\t';
      const bool ends = end == line.size() || line[end] == ' ' || line[end] == '\t' || line[end] == '\\';
      if (starts && ends) return true;
    }
  }
  return false;
}

}  // namespace

std::string AddToXScreenSaverSettings(const std::string& settings, const std::string& title,
                                      const std::string& programPath, const std::string& linkPath) {
  std::string name;
  for (char c : title)
    if (c != '"' && c != '\\' && static_cast<unsigned char>(c) >= 0x20) name += c;
  // XScreenSaver's hack protocol: "--root", and the window to play in from
  // XScreenSaver (its settings program adds "--window-id"). XScreenSaver
  // takes the command's first word, up to the first blank, as the program
  // and lists the hack as installed only when that file exists: the path
  // stands as it is when the shell leaves it alone, else the link to the
  // saver under the user's own folder stands for it. Only without a link
  // is the path quoted for the shell (it then still runs).
  const std::string word = IsPlainCommandWord(programPath) ? programPath
                           : !linkPath.empty()             ? linkPath
                                                           : ShellQuote(programPath);
  const std::string command = word + " --root";
  const std::string entry = "  \"" + name + "\"  " + command;

  // An earlier install of this saver is taken out of the list: it is listed
  // once, first.
  auto listsThisSaver = [&](const std::string& line) { return ListsSaver(line, programPath, linkPath); };
  auto continues = [](const std::string& line) {  // the list goes on in the next line
    size_t last = line.find_last_not_of(" \t");
    return last != std::string::npos && line[last] == '\\';
  };

  std::vector<std::string> lines = SplitLines(settings);
  std::vector<std::string> out;
  bool haveMode = false, haveSelected = false, havePrograms = false, inPrograms = false;
  for (const std::string& line : lines) {
    if (inPrograms) {
      inPrograms = continues(line);
      if (!listsThisSaver(line)) {
        out.push_back(line);
      } else if (!inPrograms) {
        // It was the last entry: the one before it now ends the list.
        std::string& previous = out.back();
        previous.erase(previous.find_last_not_of(" \t\\") + 1);
      }
    } else if (StartsWith(line, "mode:")) {
      out.push_back("mode:\t\tone");
      haveMode = true;
    } else if (StartsWith(line, "selected:")) {
      out.push_back("selected:\t0");
      haveSelected = true;
    } else if (StartsWith(line, "programs:") && !havePrograms) {
      havePrograms = true;
      std::string rest = line.substr(9);
      size_t first = rest.find_first_not_of(" \t");
      rest = first == std::string::npos ? "" : rest.substr(first);
      while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\t')) rest.pop_back();
      inPrograms = continues(rest);
      if (listsThisSaver(rest)) rest = inPrograms ? "\\" : "";
      out.push_back("programs:\t\t\\");
      if (rest.empty()) {
        out.push_back(entry + " \\n");  // the list was empty
      } else if (rest == "\\") {
        out.push_back(entry + " \\n\\");  // the list goes on in the next lines
      } else {
        out.push_back(entry + " \\n\\");
        out.push_back("  " + rest);
      }
    } else {
      out.push_back(line);
    }
  }
  std::vector<std::string> head;
  if (!haveMode) head.push_back("mode:\t\tone");
  if (!haveSelected) head.push_back("selected:\t0");
  out.insert(out.begin(), head.begin(), head.end());
  if (!havePrograms) {
    out.push_back("programs:\t\t\\");
    out.push_back(entry + " \\n");
  }
  std::string text;
  for (const std::string& line : out) text += line + "\n";
  return text;
}

std::string RemoveFromXScreenSaverSettings(const std::string& settings, const std::string& programPath,
                                           const std::string& linkPath) {
  auto listsThisSaver = [&](const std::string& line) { return ListsSaver(line, programPath, linkPath); };
  auto continues = [](const std::string& line) {
    size_t last = line.find_last_not_of(" \t");
    return last != std::string::npos && line[last] == '\\';
  };
  auto entriesIn = [](const std::string& line) {  // entries end with a written "\n"
    int n = 0;
    for (size_t at = line.find("\\n"); at != std::string::npos; at = line.find("\\n", at + 2)) ++n;
    return n;
  };
  std::vector<std::string> lines = SplitLines(settings);
  std::vector<std::string> out;
  std::vector<int> removedAt;  // entry numbers taken out
  bool inPrograms = false;
  int entry = 0;
  int selectedLine = -1, modeLine = -1;
  for (const std::string& line : lines) {
    const bool start = !inPrograms && StartsWith(line, "programs:");
    if (start || inPrograms) {
      inPrograms = continues(line);
      std::string body = start ? line.substr(9) : line;
      if (listsThisSaver(body)) {
        removedAt.push_back(entry);
        entry += std::max(1, entriesIn(body));
        if (start) {
          out.push_back(inPrograms ? "programs:\t\t\\" : "programs:");
        } else if (!inPrograms && !out.empty()) {
          // It was the last entry: the one before it now ends the list.
          std::string& previous = out.back();
          previous.erase(previous.find_last_not_of(" \t\\") + 1);
        }
        continue;
      }
      entry += entriesIn(body);
      out.push_back(line);
      continue;
    }
    if (StartsWith(line, "selected:")) selectedLine = int(out.size());
    if (StartsWith(line, "mode:")) modeLine = int(out.size());
    out.push_back(line);
  }
  if (removedAt.empty()) return settings;
  if (selectedLine >= 0) {
    std::string value = out[size_t(selectedLine)].substr(9);
    int selected = std::atoi(value.c_str());
    bool wasSelected = false;
    int before = 0;
    for (int r : removedAt) {
      if (r == selected) wasSelected = true;
      if (r < selected) ++before;
    }
    if (wasSelected) {
      if (modeLine >= 0) out[size_t(modeLine)] = "mode:\t\tblank";
      out[size_t(selectedLine)] = "selected:\t0";
    } else {
      out[size_t(selectedLine)] = "selected:\t" + std::to_string(selected - before);
    }
  }
  std::string text;
  for (const std::string& line : out) text += line + "\n";
  return text;
}

std::unique_ptr<Process> MakeProcess() { return std::make_unique<LinuxProcess>(); }

}  // namespace platform::linuxos
