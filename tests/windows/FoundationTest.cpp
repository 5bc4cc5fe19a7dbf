// The start-up spine on the real system: registry, profile files, the named
// mutex, folders and display names.
#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <fstream>

#include "platform/windows/WindowsFoundation.h"

namespace {

using platform::RegistryRoot;

// The leading backslash is part of what is tested: the key is created through this spelling and
// later reopened without it. TearDown spells the same path out for the raw API, without the
// backslash, so the two must be changed together.
constexpr const char* kTestKey = "\\Software\\Brenvaltek\\ImageSaverBackendTest";

class WindowsRegistryTest : public testing::Test {
 protected:
  // Runs after a failed assertion too, so no key is left behind to break the next run's first
  // check, which needs it absent. The result is ignored, since the key may never have been made.
  void TearDown() override { RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Brenvaltek\\ImageSaverBackendTest"); }
  std::unique_ptr<platform::Registry> reg = platform::windows::MakeRegistry();
};

TEST_F(WindowsRegistryTest, ValuesRoundTripWithTheirTypes) {
  // With the last argument false a missing key gives null and is not created; the next call passes
  // true to create it.
  EXPECT_EQ(reg->OpenKey(RegistryRoot::CurrentUser, kTestKey, false), nullptr);
  auto key = reg->OpenKey(RegistryRoot::CurrentUser, kTestKey, true);
  ASSERT_NE(key, nullptr);
  // Negative, so a sign lost in storage would show.
  key->WriteInteger("ImageInterval", -7);
  // The literal is split because a hex escape takes every hex digit that follows: the "e" would
  // otherwise be read as part of \x9F.
  key->WriteString("Caption", "Gr\xC3\xBC\xC3\x9F" "e");  // UTF-8 survives the wide API
  key->WriteString("", "default value");

  auto again = reg->OpenKey(RegistryRoot::CurrentUser, "Software\\brenvaltek\\IMAGESAVERBACKENDTEST", false);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->ReadInteger("imageinterval"), -7);
  EXPECT_EQ(again->ReadString("CAPTION"), "Gr\xC3\xBC\xC3\x9F" "e");
  EXPECT_EQ(again->ReadString(""), "default value");
  EXPECT_TRUE(again->ValueExists("Caption"));
  EXPECT_FALSE(again->ValueExists("Nothing"));
  // Absence and a wrong type stay distinguishable: a missing value gives nullopt, while one of the
  // other type throws.
  EXPECT_EQ(again->ReadInteger("Nothing"), std::nullopt);
  EXPECT_EQ(again->ReadString("Nothing"), std::nullopt);
  EXPECT_THROW(again->ReadInteger("Caption"), platform::RegistryTypeError);
  EXPECT_THROW(again->ReadString("ImageInterval"), platform::RegistryTypeError);
}

TEST(WindowsIniProfileTest, ProfileFunctionsReadWhatTheyWrite) {
  auto dir = std::filesystem::temp_directory_path() / ("ini-test-" + std::to_string(GetCurrentProcessId()));
  std::filesystem::create_directories(dir);
  const std::string file = (dir / "log.ini").string();
  auto ini = platform::windows::MakeIniProfile();
  EXPECT_EQ(ini->ReadString(file, "Install", "Folder", "none"), "none");
  ASSERT_TRUE(ini->WriteString(file, "Install", "Folder", "C:\\Savers"));
  ASSERT_TRUE(ini->WriteString(file, "Install", "Other", "x"));
  ASSERT_TRUE(ini->WriteString(file, "install", "FOLDER", "D:\\Elsewhere"));  // same key, replaced
  EXPECT_EQ(ini->ReadString(file, "INSTALL", "folder", ""), "D:\\Elsewhere");
  // Replacing Folder must leave its neighbour in the section alone.
  EXPECT_EQ(ini->ReadString(file, "Install", "Other", ""), "x");
  {
    // Written straight into the file, so the quotes are there on disk; reading strips them but
    // keeps the two spaces on each side.
    std::ofstream add(file, std::ios::app);
    add << "[Quoted]\nName = \"  padded  \"\n";
  }
  EXPECT_EQ(ini->ReadString(file, "Quoted", "Name", ""), "  padded  ");
  // Long enough to show a reader that cuts values off at a smaller fixed buffer.
  const std::string longValue(5000, 'v');
  ASSERT_TRUE(ini->WriteString(file, "Big", "Value", longValue));
  EXPECT_EQ(ini->ReadString(file, "Big", "Value", ""), longValue);
  EXPECT_FALSE(ini->WriteString((dir / "no-such-folder" / "log.ini").string(), "a", "b", "c"));
  std::filesystem::remove_all(dir);
}

TEST(WindowsNamedMutexTest, SecondCreatorSeesTheFirstUntilItIsReleased) {
  auto mutex = platform::windows::MakeNamedMutex();
  const std::string name = "brenvaltekscreensaverimage-test-" + std::to_string(GetCurrentProcessId());
  // Starts as true, so the check below passes only if Create really writes false.
  bool exists = true;
  auto first = mutex->Create(name, exists);
  ASSERT_NE(first, nullptr);
  EXPECT_FALSE(exists);
  auto second = mutex->Create(name, exists);
  EXPECT_TRUE(exists);
  // A named mutex lives until its last handle is closed, so both owners must let go before the
  // third creation can find the name free.
  second.reset();
  first.reset();
  auto third = mutex->Create(name, exists);
  EXPECT_FALSE(exists);
}

TEST(WindowsPathsTest, FoldersComeFromTheSystem) {
  auto paths = platform::windows::MakePaths();
  std::string temp = paths->TempDir();
  ASSERT_FALSE(temp.empty());
  EXPECT_EQ(temp.back(), '\\');
  EXPECT_TRUE(std::filesystem::is_directory(temp));
  std::string system = paths->SystemDir();
  ASSERT_FALSE(system.empty());
  EXPECT_EQ(system.back(), '\\');
  EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(system) / "kernel32.dll"));
  std::string program = paths->ProgramPath();
  EXPECT_TRUE(std::filesystem::is_regular_file(program)) << program;
  EXPECT_EQ(std::filesystem::path(program).extension(), ".exe");
  std::string appData = paths->KnownFolder("AppData");
  EXPECT_FALSE(appData.empty());
  // Unlike the temporary and system folders above, these come without a trailing backslash, so a
  // caller must add one before a file name.
  EXPECT_NE(appData.back(), '\\');
  EXPECT_EQ(paths->KnownFolder("appdata"), appData);
  EXPECT_FALSE(paths->KnownFolder("ProgramFilesDir").empty());
  EXPECT_EQ(paths->KnownFolder("NoSuchShellFolder"), "");
  paths->SetKnownFolder("AppData", "X:\\Moved");
  EXPECT_EQ(paths->KnownFolder("AppData"), "X:\\Moved");
}

TEST(WindowsShellDisplayNameTest, NamesExistingFilesOnly) {
  auto shell = platform::windows::MakeShellDisplayName();
  auto dir = std::filesystem::temp_directory_path() / ("shell-test-" + std::to_string(GetCurrentProcessId()));
  std::filesystem::create_directories(dir);
  auto file = dir / "A long picture name.saver";
  // The temporary stream closes at the end of this statement, so the file is complete before the
  // shell is asked about it.
  std::ofstream(file) << "x";
  // The shell may hide the extension; the long name itself is always there.
  EXPECT_EQ(shell->DisplayName(file.string()).rfind("A long picture name", 0), 0u);
  EXPECT_EQ(shell->DisplayName((dir / "missing.txt").string()), "");
  std::filesystem::remove_all(dir);
}

}  // namespace
