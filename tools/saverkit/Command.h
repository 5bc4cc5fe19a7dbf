// saverkit's sub-commands. Each command lives in its own file and registers
// itself with a static SaverkitCommand object; main() dispatches by name.
#pragma once

#include <string>
#include <vector>

namespace saverkit {

using Args = std::vector<std::string>;
// Runs the command with the arguments after its name; returns the exit code.
using CommandFn = int (*)(const Args& args);

// `usage` is the command's one-line synopsis (without "saverkit "); `help`,
// when given, the lines that `saverkit <command> --help` prints below it.
struct SaverkitCommand {
  SaverkitCommand(const char* name, std::string usage, CommandFn fn, std::string help = {});
};

}  // namespace saverkit
