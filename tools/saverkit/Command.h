// saverkit's sub-commands. Each command lives in its own file and registers
// itself with a static SaverkitCommand object; main() dispatches by name.
#pragma once

#include <string>
#include <vector>

namespace saverkit {

using Args = std::vector<std::string>;
// Runs the command with the arguments after its name; returns the exit code.
using CommandFn = int (*)(const Args& args);

struct SaverkitCommand {
  SaverkitCommand(const char* name, const char* usage, CommandFn fn);
};

}  // namespace saverkit
