// saverkit folder: a screensaver of a folder of photos in one command. The
// saver's data file names the folder as its one picture entry, so the engine
// shows every picture in it and its subfolders, found anew at every show;
// the common choices are flags. With --install the saver runs its own
// install command, which selects it in XScreenSaver on Linux (and as the
// Windows screensaver on Windows).
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <cctype>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "Command.h"
#include "package/FolderItems.h"
#include "package/PackageWriter.h"
#include "platform/Paths.h"
#include "platform/Service.h"
#include "util/Files.h"
#include "util/Text.h"

namespace saverkit {
namespace {

std::vector<std::string> Split(const std::string& text, char delimiter) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    std::size_t end = text.find(delimiter, start);
    parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) return parts;
    start = end + 1;
  }
}

const char* const kUsage =
    "folder PHOTOS [--name NAME] [--interval SECONDS] [--effects all|none|N,N,...] "
    "[--size-mode optimization|original|stretch|fullscreen|0-3] [--captions [name|date|FORMAT]] "
    "[--fill blur] [--pan-zoom [PERCENT]] [--shuffle] "
    "[--engine FILE] [-o SAVER] [--install]";

int SizeModeOf(const std::string& text) {
  const std::string t = util::LowerCase(text);
  const char* const names[] = {"optimization", "original", "stretch", "fullscreen"};
  for (int i = 0; i < 4; ++i)
    if (t == names[i] || t == std::to_string(i)) return i;
  throw std::runtime_error("--size-mode takes optimization, original, stretch, fullscreen or 0 to 3");
}

// "all" keeps the engine's default set; "none" shows pictures without
// transitions; otherwise style numbers 1 to 172, each written with the
// comma the data file expects after it.
std::string EffectsOf(const std::string& text) {
  if (text == "none") return "0,";
  std::string out;
  for (const std::string& part : Split(text, ',')) {
    std::string n(util::Trim(part));
    if (n.empty()) continue;
    std::int32_t v = 0;
    if (!util::TryStrToInt(n, v) || v < 1 || v > 172) throw std::runtime_error("--effects: no style " + n);
    out += std::to_string(v) + ",";
  }
  if (out.empty()) throw std::runtime_error("--effects names no style");
  return out;
}

std::string Quote(const std::string& word) {
#ifdef _WIN32
  return "\"" + word + "\"";
#else
  std::string out = "'";
  for (char c : word) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
#endif
}

// The engine beside saverkit (installed), in the build tree, or on the PATH.
std::string FindEngine() {
  const std::string self = platform::Service<platform::Paths>::Get().ProgramPath();
  const std::string dir = util::ExtractFilePath(self);
#ifdef _WIN32
  const std::string name = "imagesaver.scr";
#else
  const std::string name = "imagesaver";
#endif
  for (const std::string& c : {dir + name, dir + "../../src/app/" + name}) {
    if (util::FileExists(c)) return c;
  }
  if (const char* path = std::getenv("PATH")) {
    for (const std::string& d : Split(path, ':')) {
      if (!d.empty() && util::FileExists(d + "/" + name)) return d + "/" + name;
    }
  }
  return {};
}

int FromFolder(const Args& args) {
  std::string folder, name, engine, out, effects, interval = "10";
  int sizeMode = 0;
  bool captions = false, shuffle = false, install = false, blurFill = false;
  std::string captionFormat;
  std::optional<std::int32_t> panZoom;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&](const char* option) {
      if (i + 1 >= args.size()) throw std::runtime_error(std::string(option) + " needs a value");
      return args[++i];
    };
    if (a == "--name") name = value("--name");
    else if (a == "--interval") interval = value("--interval");
    else if (a == "--effects") effects = value("--effects");
    else if (a == "--size-mode") sizeMode = SizeModeOf(value("--size-mode"));
    else if (a == "--captions") {
      captions = true;
      // An optional value: "name" (the file names, as without one), "date"
      // (the day each photo was taken), or a format with %fields%.
      if (i + 1 < args.size()) {
        const std::string& next = args[i + 1];
        if (next == "name") ++i;
        else if (next == "date") captionFormat = "%date%", ++i;
        else if (next.find('%') != std::string::npos) captionFormat = next, ++i;
      }
      if (captionFormat.find_first_of("\r\n") != std::string::npos)
        throw std::runtime_error("--captions: the format must stay on one line");
    } else if (a == "--pan-zoom") {
      // An optional extra zoom in percent (0 to 50); the engine's 15 without.
      panZoom = 15;
      if (i + 1 < args.size() && !args[i + 1].empty() && std::isdigit(static_cast<unsigned char>(args[i + 1][0]))) {
        std::int32_t v = 0;
        if (!util::TryStrToInt(args[i + 1], v) || v < 0 || v > 50)
          throw std::runtime_error("--pan-zoom takes a percentage from 0 to 50");
        panZoom = v;
        ++i;
      }
    } else if (a == "--fill") {
      if (value("--fill") != "blur") throw std::runtime_error("--fill takes blur");
      blurFill = true;
    }
    else if (a == "--shuffle") shuffle = true;
    else if (a == "--engine") engine = value("--engine");
    else if (a == "-o") out = value("-o");
    else if (a == "--install") install = true;
    else if (!a.starts_with("-") && folder.empty()) folder = a;
    else throw std::runtime_error("unexpected argument '" + a + "'\nusage: saverkit " + kUsage);
  }
  if (folder.empty()) throw std::runtime_error(std::string("usage: saverkit ") + kUsage);
  std::error_code ec;
  std::filesystem::path absolute = std::filesystem::absolute(util::PathOf(folder), ec);
  if (ec || !std::filesystem::is_directory(absolute, ec)) throw std::runtime_error("no folder " + folder);
  folder = util::IncludeTrailingDelimiter(util::Utf8Of(absolute.lexically_normal()));
  std::int32_t seconds = 0;
  if (!util::TryStrToInt(interval, seconds) || seconds < 1) throw std::runtime_error("--interval takes whole seconds");
  if (name.empty()) name = util::ExtractFileName(folder.substr(0, folder.size() - 1));
  if (name.empty() || !util::IsPlainFileName(name + ".scr")) throw std::runtime_error("--name: not a usable file name");
  if (engine.empty()) engine = FindEngine();
  if (engine.empty()) throw std::runtime_error("no engine found: give --engine FILE");
  if (out.empty()) {
    std::string savers = platform::Service<platform::Paths>::Get().KnownFolder("AppData");
    out = util::IncludeTrailingDelimiter(savers) + "imagesaver" + util::PathDelim + "savers" + util::PathDelim + name +
          ".scr";
  }
  util::ForceDirectories(util::ExtractFilePath(out));

  std::size_t count = 0;
  package::ListFolderPictures(folder, 4096, [&](std::vector<std::string>&& batch) {
    count += batch.size();
    return true;
  });

  // The data file: the folder as the one picture entry ("=" cannot stand in
  // a key, so it is written as "**").
  std::string data = "[Set]\r\nScrName=" + name + "\r\nImageInterval=" + std::to_string(seconds) +
                     "\r\nImageSequence=" + (shuffle ? "2" : "0") + "\r\nImageSize=" + std::to_string(sizeMode) +
                     "\r\n";
  if (!effects.empty() && effects != "all") data += "useeffects=" + EffectsOf(effects) + "\r\n";
  if (blurFill) data += "BackgroundFill=1\r\n";
  if (panZoom) data += "PanZoom=1\r\nPanZoomAmount=" + std::to_string(*panZoom) + "\r\n";
  if (!captionFormat.empty()) data += "CaptionFormat=" + captionFormat + "\r\n";
  data += std::string("[Caption]\r\nPosition=") + (captions ? "1" : "0") + "\r\n";
  data += "[Pictures]\r\n" + util::ReplaceAll(folder, "=", "**") + "=1\r\n";
  const std::string dataPath = util::ExtractFilePath(out) + name + ".002";
  if (!util::WriteFileBytes(dataPath, data)) throw std::runtime_error("cannot write " + dataPath);
  package::WritePackage(engine, dataPath, {}, out);
  util::DeleteFileQuiet(dataPath);
#ifndef _WIN32
  std::filesystem::permissions(util::PathOf(out), std::filesystem::perms::owner_exec | std::filesystem::perms::group_exec |
                                                      std::filesystem::perms::others_exec,
                               std::filesystem::perm_options::add, ec);
#endif
  std::printf("%s: a saver of %s (%zu pictures now; new ones are found at every show)\n", out.c_str(),
              folder.c_str(), count);
  if (install) {
    // The saver's own install command lists it and selects it.
    const std::string command = Quote(out) + " path " + Quote(util::ExtractFilePath(out)) + " " + Quote(name + ".002") +
                                " true";
    if (std::system(command.c_str()) != 0) throw std::runtime_error("the install command failed");
    std::printf("installed: %s is the selected screensaver\n", name.c_str());
  }
  return 0;
}

const SaverkitCommand kFolder("folder", kUsage, FromFolder);

}  // namespace
}  // namespace saverkit
