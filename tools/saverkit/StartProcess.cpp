#include "StartProcess.h"

#ifdef _WIN32
#include <windows.h>

#include "platform/windows/WindowsText.h"
#else
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>

extern char** environ;
#endif

namespace saverkit {

std::string QuoteWindowsArgument(const std::string& argument) {
  if (!argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string::npos) return argument;
  std::string out = "\"";
  std::size_t backslashes = 0;
  for (char c : argument) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    // Backslashes are literal unless a quote follows them: then each one is
    // doubled and the quote escaped.
    out.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
    backslashes = 0;
    out += c;
  }
  // Before the closing quote, trailing backslashes are doubled too (a folder
  // "C:\Savers\" must not escape it).
  out.append(backslashes * 2, '\\');
  return out + "\"";
}

std::string WindowsCommandLine(const std::vector<std::string>& argv) {
  std::string line;
  for (std::size_t i = 0; i < argv.size(); ++i) {
    if (i == 0) {
      // The program name is read up to the next quote, without escapes.
      line += argv[0].find_first_of(" \t") == std::string::npos && !argv[0].empty() ? argv[0]
                                                                                    : "\"" + argv[0] + "\"";
    } else {
      line += " " + QuoteWindowsArgument(argv[i]);
    }
  }
  return line;
}

#ifdef _WIN32

int RunAndWait(const std::vector<std::string>& argv) {
  if (argv.empty()) return -1;
  const std::wstring program = platform::windows::Widen(argv[0]);
  std::wstring line = platform::windows::Widen(WindowsCommandLine(argv));
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  // The program is named in full: no search along the path, no shell.
  if (!CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
    return -1;
  CloseHandle(pi.hThread);
  WaitForSingleObject(pi.hProcess, INFINITE);
  DWORD code = 0;
  const BOOL got = GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hProcess);
  return got ? int(code) : -1;
}

#else

int RunAndWait(const std::vector<std::string>& argv) {
  if (argv.empty()) return -1;
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0].c_str(), nullptr, nullptr, args.data(), environ) != 0) return -1;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

#endif

}  // namespace saverkit
