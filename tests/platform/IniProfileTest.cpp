/*
 * Checks the portable INI reader and writer against real files in a temporary folder that is made
 * anew for each test. Reading starts from raw bytes with awkward spacing, quotes and duplicates;
 * writing is judged by the exact bytes left in the file.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "platform/PortableIniProfile.h"
#include "util/Files.h"

namespace fs = std::filesystem;

namespace {

class IniProfileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("imagesaver-ini-" + std::to_string(std::random_device{}()));
    fs::create_directories(dir_);
    file_ = (dir_ / "log.ini").string();
    fs::remove(file_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
  std::string file_;
  platform::PortableIniProfile ini_;
};

TEST_F(IniProfileTest, ReadingFollowsTheProfileRules) {
  // Key stands only under [Other], so looking it up under install must give the default and not a
  // value from the wrong section.
  util::WriteFileBytes(file_,
                       "[Other]\r\nKey=wrong\r\n [ Install ] \r\n; C:\\x=comment\r\n  C:\\Savers\\A.scr  =  C:\\Setup\\  \r\n"
                       "Quoted=\"with blanks \"\r\nHalf=\"open\r\nA=first\r\nA=second\r\n");
  struct Case {
    const char* section;
    const char* key;
    const char* expected;
  } cases[] = {
      {"install", "c:\\savers\\a.scr", "C:\\Setup\\"}, {"INSTALL", "Quoted", "with blanks "},
      {"install", "Half", "\"open"},                    {"install", "A", "first"},
      {"install", "Key", "def"},                         {"missing", "A", "def"},
      {"install", "; C:\\x", "def"},
  };
  // The default is passed with two trailing blanks and expected back as "def", so defaults lose
  // their trailing blanks too.
  for (const Case& c : cases) EXPECT_EQ(ini_.ReadString(file_, c.section, c.key, "def  "), c.expected) << c.key;
  EXPECT_EQ(ini_.ReadString((dir_ / "none.ini").string(), "install", "A", ""), "");
}

TEST_F(IniProfileTest, WritingCreatesAndReplacesInPlace) {
  EXPECT_TRUE(ini_.WriteString(file_, "install", "C:\\A.scr", "C:\\One\\"));
  EXPECT_TRUE(ini_.WriteString(file_, "install", "A", "C:\\One\\"));
  EXPECT_TRUE(ini_.WriteString(file_, "other", "x", "1"));
  // Differs from the first key only in case, so it replaces that line's value; the line keeps its
  // place and its original spelling.
  EXPECT_TRUE(ini_.WriteString(file_, "INSTALL", "c:\\a.scr", "C:\\Two\\"));
  EXPECT_TRUE(ini_.WriteString(file_, "install", "DovraPro", "C:\\Two\\"));
  std::string bytes;
  ASSERT_TRUE(util::ReadFileBytes(file_, bytes));
  EXPECT_EQ(bytes, "[install]\r\nC:\\A.scr=C:\\Two\\\r\nA=C:\\One\\\r\nDovraPro=C:\\Two\\\r\n[other]\r\nx=1\r\n");
  EXPECT_FALSE(ini_.WriteString((dir_ / "no" / "such" / "folder.ini").string(), "s", "k", "v"));
}

}  // namespace
