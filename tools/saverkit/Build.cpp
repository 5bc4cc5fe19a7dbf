// saverkit build: appends items and the zipped data file to a copy of the
// engine, exactly in the layout the engine reads.
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#ifdef _WIN32
#include <io.h>
#define SAVERKIT_ISATTY(fd) _isatty(fd)
#else
#include <unistd.h>
#define SAVERKIT_ISATTY(fd) isatty(fd)
#endif

#include "Command.h"
#include "DecoderLibrary.h"
#include "package/PackageWriter.h"

namespace saverkit {
namespace {

void ShowProgress(std::size_t done, std::size_t total) {
  const int width = 40;
  int filled = total ? int(double(done) / double(total) * width) : width;
  std::fprintf(stderr, "\r[%s%s] %zu/%zu items", std::string(size_t(filled), '#').c_str(),
               std::string(size_t(width - filled), ' ').c_str(), done, total);
  if (done == total) std::fprintf(stderr, "\n");
  std::fflush(stderr);
}

int Build(const Args& args) {
  std::string engine, data, out;
  std::vector<package::PackageSource> items;
  enum { kNone, kRaw, kZip } collecting = kNone;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&](const char* option) {
      if (i + 1 >= args.size()) throw std::runtime_error(std::string(option) + " needs a value");
      return args[++i];
    };
    if (a == "--engine") {
      engine = value("--engine");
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
    } else if (collecting != kNone && !a.starts_with("-")) {
      items.push_back({a, collecting == kRaw});
    } else {
      throw std::runtime_error("unexpected argument '" + a + "'");
    }
  }
  if (engine.empty() || data.empty() || out.empty())
    throw std::runtime_error("usage: saverkit build --engine FILE --data FILE.002 [--raw ITEM ...] [--zip ITEM ...] -o SAVER");

  // A saver with MP3 songs carries the matching decoder library.
  ScratchFolder scratch;
  AddDecoderLibrary(engine, data, scratch.path, items);

  // A progress bar only on a terminal, and only where it helps.
  bool progress = SAVERKIT_ISATTY(2) && items.size() >= 50;
  package::WritePackage(engine, data, items, out, progress ? package::PackageProgress(ShowProgress) : package::PackageProgress());
  std::printf("%s: %zu items\n", out.c_str(), items.size());
  return 0;
}

const SaverkitCommand kBuild("build", "build --engine FILE --data FILE.002 [--raw ITEM ...] [--zip ITEM ...] -o SAVER",
                             Build);

}  // namespace
}  // namespace saverkit
