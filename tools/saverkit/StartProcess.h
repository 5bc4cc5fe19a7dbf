// Starting a program with an argument vector and waiting for its end, never
// through a shell: on Windows CreateProcessW with a command line quoted by
// the rules the C runtime and CommandLineToArgvW read back, on POSIX
// posix_spawn.
#pragma once

#include <string>
#include <vector>

namespace saverkit {

// One argument as it must stand in a Windows command line so that the
// program receives it unchanged: as it is when it holds no blank, tab,
// line break or quote (and is not empty); otherwise in quotes, with every
// quote escaped and the backslashes before a quote or before the closing
// quote doubled.
std::string QuoteWindowsArgument(const std::string& argument);

// The command line of `argv`: the program (argv[0], quoted when it holds a
// blank; a program path holds no quote) followed by the quoted arguments.
std::string WindowsCommandLine(const std::vector<std::string>& argv);

// Starts argv[0] with the arguments argv[1...] and waits for its end.
// Returns its exit code, or -1 when it could not be started.
int RunAndWait(const std::vector<std::string>& argv);

}  // namespace saverkit
