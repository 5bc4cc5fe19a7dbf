// saverkit build: appends items and the zipped data file to a copy of the
// engine, exactly in the layout the engine reads.
#include <cstdio>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#ifdef _WIN32
#include <io.h>
// Either name answers non-zero for a descriptor on a terminal. Build asks it about 2, standard
// error, because that is where ShowProgress draws.
#define SAVERKIT_ISATTY(fd) _isatty(fd)
#else
#include <unistd.h>
#define SAVERKIT_ISATTY(fd) isatty(fd)
#endif

#include "Command.h"
#include "DecoderLibrary.h"
#include "SaverChecks.h"
#include "package/PackageWriter.h"
#include "util/Files.h"
#include "util/IniDocument.h"
#include "util/Text.h"

namespace saverkit {
namespace {

// Redraws one line on standard error: the carriage return goes back to its start, and the newline
// comes only once done reaches total. With 25 of 50 items the bar is 20 marks and 20 blanks. A
// total of 0 counts as full, which avoids dividing by zero. done must not exceed total, or the
// number of blanks would turn negative and become a huge size_t.
void ShowProgress(std::size_t done, std::size_t total) {
  const int width = 40;
  int filled = total ? int(double(done) / double(total) * width) : width;
  std::fprintf(stderr, "\r[%s%s] %zu/%zu items", std::string(size_t(filled), '#').c_str(),
               std::string(size_t(width - filled), ' ').c_str(), done, total);
  if (done == total) std::fprintf(stderr, "\n");
  std::fflush(stderr);
}

// Serves both the registration below and the usage errors in Build. Those put "saverkit " before
// it, so the program's name is left out here.
const char* const kUsage =
    "build [--engine FILE] --data FILE.002 [--raw ITEM ...] [--zip ITEM ...] [--strict] -o SAVER";

// Works in three stages: read the arguments, check them and collect warnings, then write. Refusals
// for an input that would be overwritten (2) or for warnings under --strict (1) are return values;
// other bad input throws for the caller to report.
int Build(const Args& args) {
  std::string engine, data, out;
  bool strict = false;
  std::vector<package::PackageSource> items;
  // Says which list a bare argument joins. With kNone it joins neither and is refused as
  // unexpected.
  enum { kNone, kRaw, kZip } collecting = kNone;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Moves i onto the value, so the loop's own step then passes it. The value is taken as it
    // stands, even when it begins with a dash.
    auto value = [&](const char* option) {
      if (i + 1 >= args.size()) throw std::runtime_error(std::string(option) + " needs a value");
      return args[++i];
    };
    if (a == "--engine") {
      engine = value("--engine");
      // An option with a value ends the item list: in "--raw a.jpg --engine e b.jpg" the last name
      // is refused. --strict leaves the list open, so names after it still join.
      collecting = kNone;
    } else if (a == "--data") {
      data = value("--data");
      collecting = kNone;
    } else if (a == "-o") {
      out = value("-o");
      collecting = kNone;
    } else if (a == "--raw") {
      collecting = kRaw;
    } else if (a == "--zip") {
      collecting = kZip;
    } else if (a == "--strict") {
      strict = true;
    } else if (collecting != kNone && !a.starts_with("-")) {
      // The flag is true for items stored as they are and false for zipped ones. A name with a
      // leading dash does not get here; "./-x.jpg" does.
      items.push_back({a, collecting == kRaw});
    } else {
      throw std::runtime_error("unexpected argument '" + a + "'\nusage: saverkit " + kUsage +
                               "\n(saverkit build --help explains them)");
    }
  }
  // The engine is not asked for here, since FindEngine can still supply a default.
  if (data.empty() || out.empty()) throw std::runtime_error("usage: saverkit " + std::string(kUsage));
  // The engine as "folder" finds it: a bare name on the PATH, or by default
  // the installed one or the build tree's.
  engine = FindEngine(engine);
  if (engine.empty()) throw std::runtime_error("no engine found: give --engine FILE");

  // Nothing is written over one of the inputs: the output would replace it.
  std::vector<std::string> inputs = {engine, data};
  for (const package::PackageSource& item : items) inputs.push_back(item.path);
  const std::string same = SameFileAs(out, inputs);
  if (!same.empty()) {
    // Compares path texts in this order, so a file given both as engine and as item is reported as
    // the engine.
    const char* what = same == engine ? "the engine" : same == data ? "the data file" : "an item";
    std::fprintf(stderr, "saverkit build: the output '%s' is the same file as %s '%s'; nothing was written\n",
                 out.c_str(), what, same.c_str());
    return 2;
  }
  // The folder test comes first so that a folder gets advice of its own. A missing engine is not
  // reported here but left to CheckEngineFile below.
  for (const std::string& path : inputs) {
    if (util::DirectoryExists(path))
      throw std::runtime_error("'" + path + "' is a folder; give the files in it, one by one");
    if (path != engine && !util::FileExists(path)) throw std::runtime_error("not found: " + path);
  }
  CheckEngineFile(engine);
  WarnOfSignedEngine("build", engine);

  // What the data file lists against what goes into the package.
  std::map<std::string, std::string> carried;  // lower-cased item key -> file
  // Of two items whose keys differ only in case, the later one stays in this map, while items
  // keeps both.
  for (const package::PackageSource& item : items)
    carried[util::LowerCase(package::ItemKeyForFile(item.path))] = item.path;
  util::IniDocument dataFile;
  dataFile.LoadFromFile(data);
  // The first function tells whether a key is packaged, the second names its file. The second adds
  // an empty entry for an unknown key, after which the first would say yes to it, so it suits only
  // keys the first has accepted.
  std::vector<std::string> warnings = ContentWarnings(
      dataFile, {[&](const std::string& key) { return carried.count(util::LowerCase(key)) > 0; },
                 [&](const std::string& key) { return carried[util::LowerCase(key)]; }});
  for (std::string& w : EffectListWarnings(dataFile)) warnings.push_back(std::move(w));
  // Must run before AddDecoderLibrary, which silently leaves out a missing library and relies on
  // this warning having been given.
  if (std::string mp3 = Mp3Warning(engine, data, items); !mp3.empty()) warnings.push_back(mp3);
  for (const std::string& w : warnings) std::fprintf(stderr, "saverkit build: warning: %s\n", w.c_str());
  // Decided after the warnings are printed, so the author sees the reasons, and before the output
  // is touched.
  if (strict && !warnings.empty()) {
    std::fprintf(stderr, "saverkit build: refused (--strict): %zu warning(s); nothing was written\n", warnings.size());
    return 1;
  }

  // A saver with MP3 songs carries the matching decoder library.
  ScratchFolder scratch;
  // May append one item that lies in the scratch folder. The ScratchFolder object deletes that
  // folder when it goes, so it has to live until WritePackage has read the item.
  AddDecoderLibrary(engine, data, scratch.path, items);

  // A progress bar only on a terminal, and only where it helps.
  bool progress = SAVERKIT_ISATTY(2) && items.size() >= 50;
  package::WritePackage(engine, data, items, out, progress ? package::PackageProgress(ShowProgress) : package::PackageProgress());
  // The count includes a decoder library added above. It goes to standard output, apart from the
  // warnings and the progress bar.
  std::printf("%s: %zu items\n", out.c_str(), items.size());
  return 0;
}

// Nothing refers to this object by name; constructing it is what makes the command known.
const SaverkitCommand kBuild(
    "build", kUsage, Build,
    "Makes a saver: a copy of the engine with the items and the data file appended.\n"
    "  --engine FILE   the engine program (imagesaver, or imagesaver.scr for Windows);\n"
    "                  a bare name is looked up on the PATH; default: the installed\n"
    "                  engine, or the one of the build tree\n"
    "  --data FILE     the data file (.002); its [zippos] and [notzip] are written anew\n"
    "  --raw ITEM ...  items stored as they are (pictures, songs, the readme)\n"
    "  --zip ITEM ...  items stored each in a ZIP archive (the news templates)\n"
    "  --strict        refuse to build when there is any warning\n"
    "  -o SAVER        the saver to write; never one of the inputs\n"
    "Warns about a listed picture or song that is not packaged and about a packaged\n"
    "picture that no picture decoder reads, and about a style list (useeffects,\n"
    "[effects]) whose last number has no comma after it, which the engine drops.");

}  // namespace
}  // namespace saverkit
