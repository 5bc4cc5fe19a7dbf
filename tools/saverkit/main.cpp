// saverkit: the saver author's companion tool. It shares the engine's code,
// so what it reports and renders is exactly what the engine does.
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "Command.h"
#include "platform/NativeBackend.h"

namespace saverkit {
namespace {
struct Entry {
  std::string usage;
  CommandFn fn;
  std::string help;
};
// The map is a local static because SaverkitCommand objects in other source files register before
// main, in no fixed order; it is built on first use, whichever comes first.
std::map<std::string, Entry>& Commands() {
  static std::map<std::string, Entry> commands;
  return commands;
}
}  // namespace

SaverkitCommand::SaverkitCommand(const char* name, std::string usage, CommandFn fn, std::string help) {
  // A second command with the same name would replace the first.
  Commands()[name] = Entry{std::move(usage), fn, std::move(help)};
}

}  // namespace saverkit

static int Usage(FILE* out) {
  std::fprintf(out, "usage: saverkit <command> [arguments]\n\ncommands:\n");
  for (auto& [name, e] : saverkit::Commands()) std::fprintf(out, "  %s\n", e.usage.c_str());
  // Help that was asked for succeeds; a usage error goes to stderr and gives 2, apart from the 1
  // of a failed command.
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
  const std::vector<std::string> all = platform::ProgramArguments(argc, argv);
  // Drops the command's own name, so a command sees only what follows it.
  saverkit::Args args(all.begin() + 1, all.end());
  for (const std::string& a : args) {
    // "--help" counts anywhere, but "-h" only when it stands alone; otherwise it is left to the
    // command.
    if (a == "--help" || (a == "-h" && args.size() == 1)) {
      std::printf("usage: saverkit %s\n", it->second.usage.c_str());
      if (!it->second.help.empty()) std::printf("\n%s\n", it->second.help.c_str());
      return 0;
    }
  }
  try {
    // Must come before the command runs, since commands fetch platform services such as Paths.
    platform::InstallNativeBackend();
    return it->second.fn(args);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "saverkit %s: %s\n", argv[1], e.what());
    return 1;
  }
}
