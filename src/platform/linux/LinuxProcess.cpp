#include "platform/linux/LinuxProcess.h"

#include <gio/gio.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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
    std::string file = std::string(home) + "/.xscreensaver";
    std::string text;
    {
      std::ifstream in(file, std::ios::binary);
      if (in) text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::string updated = AddToXScreenSaverSettings(text, title, programPath);
    // Replace the file as a whole so that a failure leaves the old one.
    std::string temp = file + ".imagesaver-tmp";
    {
      std::ofstream out(temp, std::ios::binary | std::ios::trunc);
      if (!out) return false;
      out << updated;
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
    // A running XScreenSaver reads the file again when it changes.
    return true;
  }

  bool RemoveScreenSaver(const std::string& programPath) override {
    const char* home = std::getenv("HOME");
    if (!home || !*home) return false;
    std::string file = std::string(home) + "/.xscreensaver";
    std::string text;
    {
      std::ifstream in(file, std::ios::binary);
      if (!in) return false;
      text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::string updated = RemoveFromXScreenSaverSettings(text, programPath);
    if (updated == text) return false;
    std::string temp = file + ".imagesaver-tmp";
    {
      std::ofstream out(temp, std::ios::binary | std::ios::trunc);
      if (!out) return false;
      out << updated;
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

std::string AddToXScreenSaverSettings(const std::string& settings, const std::string& title,
                                      const std::string& programPath) {
  std::string name;
  for (char c : title)
    if (c != '"' && c != '\\' && static_cast<unsigned char>(c) >= 0x20) name += c;
  // XScreenSaver's hack protocol: "--root", and the window to play in from
  // XScreenSaver (its settings program swaps "--root" for "--window-id").
  const std::string entry = "  \"" + name + "\"  " + ShellQuote(programPath) + " --root";

  // An earlier install of this saver is taken out of the list: it is listed
  // once, first. Installs before the hack protocol listed it with "/s".
  const std::string command = ShellQuote(programPath) + " --root";
  const std::string olderCommand = ShellQuote(programPath) + " /s";
  auto listsThisSaver = [&](const std::string& line) {
    return line.find(command) != std::string::npos || line.find(olderCommand) != std::string::npos;
  };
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

std::string RemoveFromXScreenSaverSettings(const std::string& settings, const std::string& programPath) {
  const std::string command = ShellQuote(programPath) + " --root";
  const std::string olderCommand = ShellQuote(programPath) + " /s";
  auto listsThisSaver = [&](const std::string& line) {
    return line.find(command) != std::string::npos || line.find(olderCommand) != std::string::npos;
  };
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
