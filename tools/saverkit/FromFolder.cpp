// saverkit folder: a screensaver of a folder of photos in one command. The
// saver's data file names the folder as its one picture entry, so the engine
// shows every picture in it and its subfolders, found anew at every show;
// the common choices are flags. With --install the saver runs its own
// install command, which selects it in XScreenSaver on Linux (and as the
// Windows screensaver on Windows).
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "Command.h"
#include "DecoderLibrary.h"
#include "Options.h"
#include "SaverChecks.h"
#include "StartProcess.h"
#include "package/FolderItems.h"
#include "package/FolderSaver.h"
#include "package/PackageWriter.h"
#include "platform/Paths.h"
#include "platform/Service.h"
#include "util/Files.h"
#include "util/Text.h"

namespace saverkit {
namespace {

// What the command line chose; the data file is written from it.
struct FolderChoices {
  std::string folder, name, engine, out, effects;
  int interval = 10;
  int sizeMode = 0;
  bool captions = false, shuffle = false, install = false;
  std::string captionFormat;
  bool blurFill = false;
  int panZoom = -1;  // the extra zoom in percent; -1: no pan and zoom
};

// The options of "saverkit folder", one row each.
std::vector<Option> FolderOptions(FolderChoices& c) {
  return {
      {"--name", "NAME", "the saver's name and file name (default: the folder's name)",
       [&c](const std::string& v) { c.name = v; }},
      {"--interval", "SECONDS", "how long each picture stays, 1 to 1000 seconds (default 10)",
       [&c](const std::string& v) { c.interval = WholeNumber("--interval", v, 1, 1000, "seconds"); }},
      {"--effects", "all|none|N,N,...",
       "the transitions: all (the engine's usual set, default), none (a\n"
       "plain cut), or style numbers from 1 to 172 (saverkit gallery shows them)",
       [&c](const std::string& v) { c.effects = v; }},
      {"--size-mode", "MODE",
       "how a picture meets the screen; it keeps its shape in every mode\n"
       "but fullscreen:\n"
       "  optimization (0, default)  shrinks a picture larger than the screen to fit\n"
       "  original (1)               its own size; a larger one is cut to the screen\n"
       "  stretch (2)                scales every picture, up or down, to fit the screen\n"
       "  fullscreen (3)             stretches every picture to fill the screen exactly,\n"
       "                             squashing or widening it when its shape differs",
       [&c](const std::string& v) { c.sizeMode = package::SizeModeOf(v); }},
      {"--captions", "name|date|FORMAT",
       "shows a caption under each picture: its file name (name, the default),\n"
       "the day the photo was taken (date), or a format with the fields\n"
       "%caption% %name% %date% %folder% (\"%date% %name%\")",
       [&c](const std::string& v) {
         c.captions = true;
         if (v == "date") c.captionFormat = "%date%";
         else if (v != "name" && !v.empty()) c.captionFormat = v;
         if (c.captionFormat.find_first_of("\r\n") != std::string::npos)
           throw std::runtime_error("--captions: the format must stay on one line");
       },
       [](const std::string& next) { return next == "name" || next == "date" || next.find('%') != std::string::npos; }},
      {"--fill", "blur",
       "fills the bars beside a picture that leaves part of the screen free\n"
       "with a blurred, darkened copy of the picture (default: the background)",
       [&c](const std::string& v) {
         if (v != "blur") throw std::runtime_error("--fill takes blur, not '" + v + "'");
         c.blurFill = true;
       }},
      {"--pan-zoom", "PERCENT",
       "moves slowly across each picture while it shows, zooming in by up to\n"
       "PERCENT more (0 to 50, default 15)",
       [&c](const std::string& v) { c.panZoom = v.empty() ? 15 : WholeNumber("--pan-zoom", v, 0, 50, "percent"); },
       [](const std::string& next) { return !next.empty() && next[0] >= '0' && next[0] <= '9'; }},
      {"--shuffle", nullptr, "shows the pictures in a random order (default: by name)",
       [&c](const std::string&) { c.shuffle = true; }},
      {"--engine", "FILE",
       "the engine to build on (default: the installed imagesaver, or the one\n"
       "of the build tree); a bare name is looked up on the PATH",
       [&c](const std::string& v) { c.engine = v; }},
      {"-o", "SAVER",
       "where to write the saver (default: NAME.scr in the saver folder,\n"
       "~/.local/share/imagesaver/savers/ on Linux); never a file of the\n"
       "folder or the engine",
       [&c](const std::string& v) { c.out = v; }},
      {"--install", nullptr,
       "selects the saver as the screensaver (in XScreenSaver on Linux);\n"
       "saverkit uninstall NAME takes it away again",
       [&c](const std::string&) { c.install = true; }},
  };
}

std::string FolderUsage() {
  FolderChoices c;
  std::string usage = "folder PHOTOS";
  for (const Option& o : FolderOptions(c))
    usage += " [" + OptionHead(o) + "]";
  return usage;
}

std::string FolderHelp() {
  FolderChoices c;
  return "Makes a screensaver of a folder of photos: every picture in PHOTOS and its\n"
         "subfolders, found anew at every show (hidden files and folders are left out).\n\n" +
         OptionHelp(FolderOptions(c));
}

// True when `path` names something inside `folder`, however either is spelt.
bool LiesInside(const std::string& path, const std::string& folder) {
  std::error_code ec;
  const std::filesystem::path p = std::filesystem::weakly_canonical(util::PathOf(path), ec);
  if (ec) return false;
  const std::filesystem::path f = std::filesystem::weakly_canonical(util::PathOf(folder), ec);
  if (ec) return false;
  auto pi = p.begin();
  for (auto fi = f.begin(); fi != f.end(); ++fi) {
    if (fi->empty()) continue;  // the trailing delimiter
    if (pi == p.end() || *pi != *fi) return false;
    ++pi;
  }
  return true;
}

int FromFolder(const Args& args) {
  FolderChoices c;
  const std::string usage = FolderUsage();
  ParseOptions(
      args, FolderOptions(c),
      [&](const std::string& word) {
        if (!c.folder.empty()) return false;
        c.folder = word;
        return true;
      },
      usage);
  if (c.folder.empty()) throw std::runtime_error("usage: saverkit " + usage);
  std::error_code ec;
  std::filesystem::path absolute = std::filesystem::absolute(util::PathOf(c.folder), ec);
  if (ec || !std::filesystem::is_directory(absolute, ec)) throw std::runtime_error("no folder " + c.folder);
  const std::string folder = util::IncludeTrailingDelimiter(util::Utf8Of(absolute.lexically_normal()));
  std::string name = c.name;
  if (name.empty()) name = util::ExtractFileName(folder.substr(0, folder.size() - 1));
  if (name.empty() || !util::IsPlainFileName(name + ".scr")) throw std::runtime_error("--name: not a usable file name");
  const std::string engine = FindEngine(c.engine);
  if (engine.empty()) throw std::runtime_error("no engine found: give --engine FILE");
  CheckEngineFile(engine);
  WarnOfSignedEngine("folder", engine);
  std::string out = c.out.empty() ? SaverFolder() + name + ".scr" : c.out;

  // Nothing of the user's is written over: not a picture of the folder, not
  // any other file in it (a saver made before may be made anew), not the
  // engine.
  if (util::DirectoryExists(out)) throw std::runtime_error("the output '" + out + "' is a folder; give a file name");
  if (util::FileExists(out) && LiesInside(out, folder) && !IsSaver(out))
    throw std::runtime_error("the output '" + out + "' is a file of the folder " + folder + "; nothing was written");
  if (!SameFileAs(out, {engine}).empty())
    throw std::runtime_error("the output '" + out + "' is the engine '" + engine + "'; nothing was written");

  std::size_t count = 0;
  package::ListFolderPictures(folder, 4096, [&](std::vector<std::string>&& batch) {
    count += batch.size();
    return true;
  });
  // A saver of no pictures would show a black screen for ever.
  if (count == 0)
    throw std::runtime_error("the folder " + folder +
                             " holds no pictures (hidden files and folders do not count); nothing was written");
  util::ForceDirectories(util::ExtractFilePath(out));

  // The data file: the folder as the one picture entry.
  package::FolderSaverOptions options;
  options.folder = folder;
  options.name = name;
  options.intervalSeconds = c.interval;
  options.effects = c.effects;
  options.sizeMode = c.sizeMode;
  options.captions = c.captions;
  options.shuffle = c.shuffle;
  options.captionFormat = c.captionFormat;
  options.blurFill = c.blurFill;
  options.panZoomAmount = c.panZoom;
  const std::string data = package::FolderSaverData(options);
  // Written in a private scratch folder, never beside the output, where a
  // file of the same name may be the user's.
  ScratchFolder scratch;
  if (scratch.path.empty()) throw std::runtime_error("cannot create a temporary folder");
  std::filesystem::permissions(util::PathOf(scratch.path), std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::replace, ec);
  const std::string dataPath = util::IncludeTrailingDelimiter(scratch.path) + name + ".002";
  if (!util::WriteFileBytes(dataPath, data)) throw std::runtime_error("cannot write " + dataPath);
  package::WritePackage(engine, dataPath, {}, out);
#ifndef _WIN32
  std::filesystem::permissions(util::PathOf(out), std::filesystem::perms::owner_exec | std::filesystem::perms::group_exec |
                                                      std::filesystem::perms::others_exec,
                               std::filesystem::perm_options::add, ec);
#endif
  std::printf("%s: a saver of %s (%zu pictures now; new ones are found at every show)\n", out.c_str(),
              folder.c_str(), count);
  if (c.install) {
    // The saver's own install command lists it and selects it, by its full
    // path (a bare name would be looked up on the PATH, and the list needs
    // a path that holds wherever XScreenSaver runs it from).
    const std::string saver = util::Utf8Of(std::filesystem::absolute(util::PathOf(out), ec).lexically_normal());
    // It is started directly with its arguments: the folder ends in a path
    // delimiter, which no shell quoting has to survive.
    if (RunAndWait({saver, "path", util::ExtractFilePath(saver), name + ".002", "true"}) != 0)
      throw std::runtime_error("the install command failed");
    std::printf("installed: %s is the selected screensaver\n", name.c_str());
  }
  return 0;
}

const SaverkitCommand kFolder("folder", FolderUsage(), FromFolder, FolderHelp());

}  // namespace
}  // namespace saverkit
