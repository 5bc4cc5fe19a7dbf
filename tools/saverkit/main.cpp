// saverkit: the saver author's companion tool. It shares the engine's code,
// so what it reports and renders is exactly what the engine does.
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "Command.h"

#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>

#include "platform/windows/WindowsPlatform.h"
#include "platform/windows/WindowsText.h"
#else
#include "platform/linux/LinuxPlatform.h"
#endif

namespace saverkit {
namespace {
struct Entry {
  const char* usage;
  CommandFn fn;
};
std::map<std::string, Entry>& Commands() {
  static std::map<std::string, Entry> commands;
  return commands;
}
}  // namespace

SaverkitCommand::SaverkitCommand(const char* name, const char* usage, CommandFn fn) {
  Commands()[name] = Entry{usage, fn};
}

}  // namespace saverkit

static int Usage(FILE* out) {
  std::fprintf(out, "usage: saverkit <command> [arguments]\n\ncommands:\n");
  for (auto& [name, e] : saverkit::Commands()) std::fprintf(out, "  %s\n", e.usage);
  return out == stdout ? 0 : 2;
}

int main(int argc, char** argv) {
  if (argc < 2) return Usage(stderr);
  if (!std::strcmp(argv[1], "-h") || !std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "help"))
    return Usage(stdout);
  auto it = saverkit::Commands().find(argv[1]);
  if (it == saverkit::Commands().end()) {
    std::fprintf(stderr, "saverkit: unknown command '%s'\n\n", argv[1]);
    return Usage(stderr);
  }
  saverkit::Args args(argv + 2, argv + argc);
#ifdef _WIN32
  // The narrow arguments come in the ANSI code page; the engine's paths are
  // UTF-8, so they are taken again from the wide command line.
  int wideCount = 0;
  if (LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &wideCount)) {
    if (wideCount == argc)
      for (int i = 2; i < argc; ++i) args[i - 2] = platform::windows::Narrow(wide[i]);
    LocalFree(wide);
  }
#endif
  try {
#ifdef _WIN32
    platform::windows::Install();
#else
    platform::linuxos::Install();
#endif
    return it->second.fn(args);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "saverkit %s: %s\n", argv[1], e.what());
    return 1;
  }
}
