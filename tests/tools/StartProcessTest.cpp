// saverkit's process start: the Windows quoting of hard arguments, and a
// real start that must hand every argument over unchanged and give back the
// exit code; the signature check of a Windows program file.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "PeImage.h"
#include "StartProcess.h"
#include "util/Files.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

struct Case {
  const char* argument;
  const char* quoted;
};
// Each argument with the form it must take on a Windows command line.
const Case kCases[] = {
    {"plain", "plain"},
    {"", "\"\""},
    {"two words", "\"two words\""},
    {"C:\\Savers\\", "C:\\Savers\\"},                    // no blank: as it is
    {"C:\\My Savers\\", "\"C:\\My Savers\\\\\""},        // the closing quote stays one
    {"C:\\My Savers\\\\", "\"C:\\My Savers\\\\\\\\\""},  // two backslashes before it: four
    {"\\\\server\\share folder\\", "\"\\\\server\\share folder\\\\\""},
    {"a\\\\b c", "\"a\\\\b c\""},                        // backslashes before no quote: literal
    {"say \"hi\"", "\"say \\\"hi\\\"\""},
    {"\\\"", "\"\\\\\\\"\""},                              // a backslash then a quote
    {"tab\there", "\"tab\there\""},
    {"line1\nline2", "\"line1\nline2\""},
    {"100%&echo|more^<x>", "100%&echo|more^<x>"},        // no shell: nothing to escape
    {"Jos\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC", "\"Jos\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC\""},
};

TEST(StartProcess, QuotesEachArgumentByWindowsRules) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.argument);
    EXPECT_EQ(saverkit::QuoteWindowsArgument(c.argument), c.quoted);
  }
  EXPECT_EQ(saverkit::WindowsCommandLine({"C:\\Program Files\\x.scr", "path", "C:\\A B\\", "x.002", "true"}),
            "\"C:\\Program Files\\x.scr\" path \"C:\\A B\\\\\" x.002 true");
  EXPECT_EQ(saverkit::WindowsCommandLine({"C:\\x.scr", "/s"}), "C:\\x.scr /s");
}

std::string EchoProgram() {
#ifdef _WIN32
  // Built beside this test.
  wchar_t self[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  return util::Utf8Of(std::filesystem::path(self).parent_path() / "saverkit_argv_echo.exe");
#else
  return ARGV_ECHO_EXE;
#endif
}

TEST(StartProcess, TheStartedProgramGetsEveryArgumentUnchanged) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "saverkit-start-test";
  std::filesystem::create_directories(dir);
  const std::string out = util::Utf8Of(dir / "arguments.bin");
  std::vector<std::string> argv = {EchoProgram(), out};
  std::string expected;
  for (const Case& c : kCases) {
    argv.push_back(c.argument);
    expected += std::string(c.argument) + '\0';
  }
  EXPECT_EQ(saverkit::RunAndWait(argv), 7);
  std::string got;
  ASSERT_TRUE(util::ReadFileBytes(out, got));
  EXPECT_EQ(got, expected);
  std::filesystem::remove_all(dir);
  // A program that is not there is not started (and no shell says so).
  EXPECT_EQ(saverkit::RunAndWait({util::Utf8Of(dir / "no such program.exe"), "x"}), -1);
}

// A PE file header with the security directory pointing at `size` bytes of
// certificate table at the file's end; size 0: an unsigned program.
std::string MinimalPe(bool pe32plus, std::uint32_t size) {
  std::string b(0x200, '\0');
  auto put = [&](std::size_t at, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) b[at + std::size_t(i)] = char((v >> (8 * i)) & 0xFF);
  };
  b[0] = 'M';
  b[1] = 'Z';
  put(0x3C, 0x80, 4);
  b.replace(0x80, 4, std::string("PE\0\0", 4));
  const std::size_t optional = 0x80 + 24;
  put(optional, pe32plus ? 0x20B : 0x10B, 2);
  put(optional + (pe32plus ? 108 : 92), 16, 4);  // 16 data directories
  const std::size_t security = optional + (pe32plus ? 112 : 96) + 4 * 8;
  if (size) {
    put(security, std::uint32_t(b.size()), 4);
    put(security + 4, size, 4);
    b.append(size, 'S');
  }
  return b;
}

TEST(PeSignature, FoundInTheSecurityDirectoryOfEitherWidth) {
  for (bool wide : {false, true}) {
    SCOPED_TRACE(wide);
    EXPECT_EQ(saverkit::PeSignatureSize(MinimalPe(wide, 0)), 0u);
    EXPECT_EQ(saverkit::PeSignatureSize(MinimalPe(wide, 0x48)), 0x48u);
    // A table said to reach beyond the file's end is no signature.
    std::string cut = MinimalPe(wide, 0x48);
    cut.resize(cut.size() - 1);
    EXPECT_EQ(saverkit::PeSignatureSize(cut), 0u);
  }
  EXPECT_EQ(saverkit::PeSignatureSize("\x7f" "ELF and more bytes than a header needs"), 0u);
  EXPECT_EQ(saverkit::PeSignatureSize("MZ"), 0u);
}

}  // namespace
