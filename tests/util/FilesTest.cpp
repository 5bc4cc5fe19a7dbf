/*
 * Checks the file helpers of util against real files, and the path helpers on plain strings. The
 * FilesTest cases each work in a temporary folder of their own, made before the test and removed
 * after it, and build their names through Path. Most write bytes with one helper and read them
 * back with another, so a failure can lie on either side. The FileNamesTest cases are tables of
 * inputs and expected results and never touch the disk.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

#include "util/Files.h"

namespace fs = std::filesystem;

namespace {

class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test's name is part of the folder name, so tests of this fixture do not share files.
    // Removing the folder first clears what an aborted run left behind.
    dir_ = fs::temp_directory_path() / ("imagesaver-files-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                        "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  // Goes through PathOf and Utf8Of, so names stay UTF-8 in both directions instead of passing
  // through the narrow encoding of fs::path.
  std::string Path(const std::string& name) { return util::Utf8Of(dir_ / util::PathOf(name)); }
  fs::path dir_;
};

TEST_F(FilesTest, FileSizeOfReportsMissingFilesAsMinusOne) {
  EXPECT_EQ(util::FileSizeOf(Path("missing")), -1);
  EXPECT_EQ(util::FileSizeOf(dir_.string()), -1);  // a folder is no file
  util::WriteFileBytes(Path("five"), "12345");
  EXPECT_EQ(util::FileSizeOf(Path("five")), 5);
  // An empty file has size 0, which callers can tell from the -1 for a missing one.
  util::WriteFileBytes(Path("empty"), "");
  EXPECT_EQ(util::FileSizeOf(Path("empty")), 0);
}

TEST_F(FilesTest, LoadTextFileEndsEveryLineWithCrLf) {
  struct Case {
    std::string bytes, text;
  } cases[] = {
      {"a\nb", "a\r\nb\r\n"}, {"a\r\nb\r\n", "a\r\nb\r\n"}, {"a\rb", "a\r\nb\r\n"},
      {"\n\nx", "\r\n\r\nx\r\n"}, {"", ""},
  };
  // LF, CR LF and a lone CR each end one line: "a\rb" becomes two lines, and the last gains the
  // end it lacked. An empty file has no lines, so it stays "" and does not become "\r\n".
  for (const Case& c : cases) {
    util::WriteFileBytes(Path("t.txt"), c.bytes);
    EXPECT_EQ(util::LoadTextFile(Path("t.txt")), c.text) << c.bytes;
  }
  // A missing file reads the same as an empty one; the result alone does not tell them apart.
  EXPECT_EQ(util::LoadTextFile(Path("missing.txt")), "");
}

TEST_F(FilesTest, SaveTextToFileWritesCrLfLinesAndIgnoresAnEmptyPath) {
  util::SaveTextToFile("one\ntwo", Path("out.txt"));
  std::string bytes;
  ASSERT_TRUE(util::ReadFileBytes(Path("out.txt"), bytes));
  EXPECT_EQ(bytes, "one\r\ntwo\r\n");
  util::SaveTextToFile("x", "");  // must not throw or write anywhere
  EXPECT_FALSE(util::FileExists(""));
}

TEST_F(FilesTest, NonAsciiNamesReachTheDiskAsWritten) {
  // UTF-8 for "Café Ünï/photo ß.jpg": the folder of a user named José, or a
  // picture named in any language, must be found under its own name.
  const std::string folder = Path("Caf\xC3\xA9 \xC3\x9Cn\xC3\xAF");
  // A hex escape in a literal runs on for as long as hex digits follow. These names work because
  // the character after each escape is not one; a name with a letter from a to f there would need
  // the literal split.
  const std::string file = folder + util::PathDelim + "photo \xC3\x9F.jpg";
  ASSERT_TRUE(util::ForceDirectories(folder));
  ASSERT_TRUE(util::WriteFileBytes(file, "abc"));
  EXPECT_TRUE(util::FileExists(file));
  EXPECT_EQ(util::FileSizeOf(file), 3);
  std::string bytes;
  ASSERT_TRUE(util::ReadFileBytes(file, bytes));
  EXPECT_EQ(bytes, "abc");

  // On disk, listed by the file system itself, the names are the same.
  std::vector<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(dir_)) {
    // The generic form separates folders with "/" on every platform, which the expected list
    // relies on. It is made of char8_t, so it is copied character by character into a std::string.
    const std::u8string name = entry.path().lexically_relative(dir_).generic_u8string();
    names.emplace_back(name.begin(), name.end());
  }
  // Directory iteration has no fixed order. After sorting, the folder comes before its file
  // because its name is a prefix of the file's.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Caf\xC3\xA9 \xC3\x9Cn\xC3\xAF", "Caf\xC3\xA9 \xC3\x9Cn\xC3\xAF/photo \xC3\x9F.jpg"}));
  EXPECT_TRUE(util::DeleteFileQuiet(file));
  EXPECT_FALSE(util::FileExists(file));
}

#ifdef _WIN32
TEST_F(FilesTest, AnsiNamesFromDataFilesMeanTheirLettersOnWindows) {
  // The byte E9 stands for é in code page 1252; under another ANSI code page it can mean something
  // else, so the test is skipped there.
  if (GetACP() != 1252) GTEST_SKIP() << "the ANSI code page here is " << GetACP() << ", not Western";
  // "caf\xe9.jpg" as a data file written on Western Windows names it.
  const std::string folder = util::IncludeTrailingDelimiter(util::Utf8Of(dir_));
  // E9 followed by "." is not valid UTF-8, so the name has to be taken as ANSI. The checks below
  // find the same file under its UTF-8 spelling and under the ANSI one.
  ASSERT_TRUE(util::WriteFileBytes(folder + "caf\xe9.jpg", "abc"));
  EXPECT_TRUE(util::FileExists(folder + "caf\xc3\xa9.jpg"));
  EXPECT_EQ(util::FileSizeOf(folder + "caf\xe9.jpg"), 3);
}
#endif

TEST(FileNamesTest, PartsOfPathsAcceptBothDelimiters) {
  struct Case {
    const char* path;
    const char* name;
    const char* folder;
    const char* ext;
  } cases[] = {
      {"C:\\x\\Holiday.scr", "Holiday.scr", "C:\\x\\", ".scr"},
      {"/home/u/a.b.jpg", "a.b.jpg", "/home/u/", ".jpg"},
      {"sub/dir\\name", "name", "sub/dir\\", ""},
      {"plain", "plain", "", ""},
      {"folder\\", "", "folder\\", ""},
  };
  // The split falls after the last delimiter of either kind, and the folder keeps that delimiter,
  // so folder plus name gives the path back: "sub/dir\name" is "sub/dir\" and "name". The
  // extension starts at the last dot, so "a.b.jpg" gives ".jpg".
  for (const Case& c : cases) {
    EXPECT_EQ(util::ExtractFileName(c.path), c.name) << c.path;
    EXPECT_EQ(util::ExtractFilePath(c.path), c.folder) << c.path;
    EXPECT_EQ(util::ExtractFileExt(c.path), c.ext) << c.path;
  }
}

TEST(FileNamesTest, OnlyPlainFileNamesArePlain) {
  for (const char* good : {"a.jpg", "x=y.jpg", "..a", "a..", "name with blanks.png"})
    EXPECT_TRUE(util::IsPlainFileName(good)) << good;
  // The length 3 is needed for the name with a zero byte: without it the string would end at the
  // zero and be "a", a plain name.
  for (const std::string& bad : {std::string(""), std::string("."), std::string(".."), std::string("a/b"),
                                 std::string("a\\b"), std::string("C:x"), std::string("a\0b", 3), std::string("a\nb")})
    EXPECT_FALSE(util::IsPlainFileName(bad)) << bad;
}

TEST(FileNamesTest, MasksFollowWindowsRules) {
  struct Case {
    const char* name;
    const char* mask;
    bool match;
  } cases[] = {
      {"a.jpg", "*.*", true},   {"noext", "*.*", true},  {"A.JPG", "*.jpg", true}, {"a.jpeg", "*.jpg", false},
      {"abc", "a?c", true},     {"ac", "a?c", false},    {"x*y", "x*y", true},     {"log.ini", "*o*.i*", true},
      {"a", "*", true},
  };
  // "*.*" also matches a name without a dot, and "?" needs exactly one character. "log.ini" fits
  // "*o*.i*" with the stars taking "l", "g" and "ni".
  for (const Case& c : cases) EXPECT_EQ(util::MatchesMask(c.name, c.mask), c.match) << c.name << " ~ " << c.mask;
}

TEST_F(FilesTest, ReplaceFileBytesLeavesTheOldFileWhenTheWriteFails) {
  std::string old;
  for (int i = 0; i < 400; ++i) old += "picture" + std::to_string(i) + ".jpg=1\r\n";
  const std::string target = Path("Saver.002");
  ASSERT_TRUE(util::WriteFileBytes(target, old));

  // The file beside it cannot be made: nothing changes.
  fs::create_directories(util::PathOf(target + ".tmp~"));
  // A folder now stands under the name of the temporary file, so that file cannot be opened for
  // writing and the replacement has to fail before it touches the target.
  EXPECT_FALSE(util::ReplaceFileBytes(target, "short"));
  std::string bytes;
  ASSERT_TRUE(util::ReadFileBytes(target, bytes));
  EXPECT_EQ(bytes, old);
  fs::remove_all(util::PathOf(target + ".tmp~"));

  // With the folder gone the same target can be replaced, which shows that the earlier failure
  // came from the blocked name alone.
  ASSERT_TRUE(util::ReplaceFileBytes(target, "new"));
  ASSERT_TRUE(util::ReadFileBytes(target, bytes));
  EXPECT_EQ(bytes, "new");
}

}  // namespace
