/*
 * Exercises registry stores through one pattern: open a key by root and path, write or read typed
 * values through the returned key, then check what a later lookup gives. The in-memory store is
 * tested for path matching, value types, its text form and the folder values it takes from the
 * Paths service. Outside Windows the Linux store is tested too, by making further registry objects
 * that must find earlier writes in the same file. Those tests share a fixture that points
 * XDG_CONFIG_HOME at a scratch folder before a registry is made.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "platform/MemoryRegistry.h"
#include "platform/Paths.h"
#include "platform/Service.h"
#include "platform/headless/HeadlessPlatform.h"
#ifndef _WIN32
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "platform/linux/LinuxFoundation.h"
#endif
#include "util/Files.h"

namespace fs = std::filesystem;
using platform::RegistryRoot;

namespace {

TEST(RegistryTest, KeysOpenOnlyWhenTheyExistUnlessCreated) {
  platform::MemoryRegistry reg;
  EXPECT_EQ(reg.OpenKey(RegistryRoot::CurrentUser, "\\Software\\Brenvaltek\\Holiday.scr", false), nullptr);
  auto key = reg.OpenKey(RegistryRoot::CurrentUser, "\\Software\\Brenvaltek\\Holiday.scr", true);
  ASSERT_NE(key, nullptr);
  // Paths compare without regard to case and to doubled or outer delimiters;
  // parents of a key exist; the other root is separate.
  EXPECT_NE(reg.OpenKey(RegistryRoot::CurrentUser, "software\\BRENVALTEK\\holiday.SCR\\", false), nullptr);
  EXPECT_NE(reg.OpenKey(RegistryRoot::CurrentUser, "\\Software\\Brenvaltek", false), nullptr);
  // One letter short of an existing key: a lookup must match whole path parts, not a leading piece
  // of the text.
  EXPECT_EQ(reg.OpenKey(RegistryRoot::CurrentUser, "\\Software\\Brenvalte", false), nullptr);
  EXPECT_EQ(reg.OpenKey(RegistryRoot::LocalMachine, "\\Software\\Brenvaltek\\Holiday.scr", false), nullptr);
}

TEST(RegistryTest, ValuesKeepTheirTypes) {
  platform::MemoryRegistry reg;
  auto key = reg.OpenKey(RegistryRoot::CurrentUser, "\\Software\\Brenvaltek\\A.scr", true);
  key->WriteInteger("ImageInterval", -5);
  key->WriteString("Name", "text with \"quotes\", \\ and\nnew line");
  key->WriteString("", "C:\\Savers");
  EXPECT_EQ(key->ReadInteger("imageinterval"), -5);
  EXPECT_EQ(key->ReadString("NAME"), "text with \"quotes\", \\ and\nnew line");
  EXPECT_EQ(key->ReadString(""), "C:\\Savers");
  // A missing value is reported as nullopt, while a value of the other type throws, so callers can
  // tell the two cases apart.
  EXPECT_EQ(key->ReadInteger("Missing"), std::nullopt);
  EXPECT_FALSE(key->ValueExists("Missing"));
  EXPECT_THROW(key->ReadInteger("Name"), platform::RegistryTypeError);
  EXPECT_THROW(key->ReadString("ImageInterval"), platform::RegistryTypeError);

  // The text form reads back to the same values.
  platform::MemoryRegistry copy;
  copy.Deserialize(reg.Serialize());
  auto again = copy.OpenKey(RegistryRoot::CurrentUser, "\\Software\\Brenvaltek\\A.scr", false);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->ReadInteger("ImageInterval"), -5);
  EXPECT_EQ(again->ReadString("Name"), "text with \"quotes\", \\ and\nnew line");
  EXPECT_EQ(again->ReadString(""), "C:\\Savers");
}

TEST(RegistryTest, DamagedTextLosesOnlyTheDamagedLines) {
  platform::MemoryRegistry reg;
  // Only Good parses: 0000000a is hexadecimal, so 10. zz is no hex number and Cut has no closing
  // quote. The header with an unknown root must also end the X section; otherwise the @ line,
  // which sets the unnamed value, would land in X and ValueExists("") would be true.
  reg.Deserialize(
      "[HKEY_CURRENT_USER\\Software\\X]\n\"Good\"=dword:0000000a\n\"Bad\"=dword:zz\n\"Cut\"=\"no end\n"
      "garbage\n[NotARoot\\Y]\n\"Lost\"=dword:1\n@=\"ok\"\n");
  auto key = reg.OpenKey(RegistryRoot::CurrentUser, "Software\\X", false);
  ASSERT_NE(key, nullptr);
  EXPECT_EQ(key->ReadInteger("Good"), 10);
  EXPECT_FALSE(key->ValueExists("Bad"));
  EXPECT_FALSE(key->ValueExists("Cut"));
  EXPECT_FALSE(key->ValueExists(""));
}

TEST(RegistryTest, ShellFoldersComeFromThePathsService) {
  platform::headless::Install();
  auto& paths = platform::Service<platform::Paths>::Get();
  paths.SetKnownFolder("AppData", "/data/app");
  platform::MemoryRegistry reg;
  // Opened without creation on a fresh registry, yet not null: this key is there although nothing
  // was stored in it.
  auto key = reg.OpenKey(RegistryRoot::CurrentUser, "\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders", false);
  ASSERT_NE(key, nullptr);
  EXPECT_EQ(key->ReadString("AppData"), "/data/app");
  EXPECT_EQ(key->ReadString("NetHood"), std::nullopt);
  auto machine = reg.OpenKey(RegistryRoot::LocalMachine, "\\Software\\Microsoft\\Windows\\CurrentVersion", false);
  ASSERT_NE(machine, nullptr);
  EXPECT_TRUE(machine->ValueExists("ProgramFilesDir"));
  // A stored value wins over the platform's answer.
  key->WriteString("AppData", "/stored");
  EXPECT_EQ(key->ReadString("AppData"), "/stored");
}

#ifndef _WIN32
class LinuxRegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("imagesaver-reg-" + std::to_string(getpid()));
    // Process ids are reused, so a folder left by an earlier run may carry this name, and its
    // stored values would leak into the test.
    fs::remove_all(dir_);
    const char* old = std::getenv("XDG_CONFIG_HOME");
    saved_ = old ? old : "";
    // Keeps an unset variable apart from an empty one, so that TearDown can put back either state.
    had_ = old != nullptr;
    setenv("XDG_CONFIG_HOME", dir_.c_str(), 1);
  }
  void TearDown() override {
    if (had_) setenv("XDG_CONFIG_HOME", saved_.c_str(), 1);
    else unsetenv("XDG_CONFIG_HOME");
    fs::remove_all(dir_);
  }
  fs::path dir_;
  std::string saved_;
  bool had_ = false;
};

TEST_F(LinuxRegistryTest, ValuesSurviveInTheStoreFileAndMergeAcrossWriters) {
  auto first = platform::linuxos::MakeRegistry();
  // Both objects exist before either writes, so the second write has to keep ImageInterval, which
  // was not stored yet when this object was made.
  auto second = platform::linuxos::MakeRegistry();  // another process, in effect
  first->OpenKey(RegistryRoot::CurrentUser, "\\Software\\Brenvaltek\\A.scr", true)->WriteInteger("ImageInterval", 7);
  second->OpenKey(RegistryRoot::CurrentUser, "\\Software\\Brenvaltek\\A.scr", true)->WriteInteger("ImageSize", 2);
  auto third = platform::linuxos::MakeRegistry();
  auto key = third->OpenKey(RegistryRoot::CurrentUser, "\\Software\\Brenvaltek\\A.scr", false);
  ASSERT_NE(key, nullptr);
  EXPECT_EQ(key->ReadInteger("ImageInterval"), 7);
  EXPECT_EQ(key->ReadInteger("ImageSize"), 2);
  // Written through a temporary file and a rename: nothing else is left.
  std::vector<std::string> names;
  for (auto& e : fs::directory_iterator(dir_ / "imagesaver")) names.push_back(e.path().filename().string());
  // directory_iterator gives entries in no fixed order.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"registry.lock", "registry.reg"}));
}

TEST_F(LinuxRegistryTest, AHarvestsValuesAreWrittenByTheStoresOwnWriterWhileTheCallerGoesOn) {
  const std::string page = "\\Software\\Brenvaltek\\HttpImages\\http://h/page.htm";
  const fs::path file = dir_ / "imagesaver" / "registry.reg";
  auto reg = platform::linuxos::MakeRegistry();
  auto key = reg->OpenKey(RegistryRoot::CurrentUser, page, true);
  ASSERT_NE(key, nullptr);
  // Another process holds the store: nothing can be written to it now, and
  // the caller still goes on at once.
  int lock = open((dir_ / "imagesaver" / "registry.lock").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(lock, 0);
  // flock locks belong to the open file description, so this separately opened descriptor shuts
  // out the store's own writer even within one process.
  ASSERT_EQ(flock(lock, LOCK_EX), 0);
  key->WriteIntegers({{"/c/a.jpg", 1}, {"/c/b.jpg", 1}});
  EXPECT_EQ(key->ReadInteger("/c/a.jpg"), 1);
  // Read again from the file, the object still holds the queued values.
  auto again = reg->OpenKey(RegistryRoot::CurrentUser, page, false);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->ValueNames().size(), 2u);
  std::string text;
  ASSERT_TRUE(util::ReadFileBytes(file.string(), text));
  EXPECT_EQ(text.find("a.jpg"), std::string::npos);
  // Must come before the WriteInteger below, which waits for its write and could not finish while
  // the lock is held here.
  flock(lock, LOCK_UN);
  close(lock);
  // A write the caller waits for comes after the queued ones, and the
  // object's end writes what is still queued.
  key->WriteIntegers({{"/c/c.jpg", 1}});
  // Order matters: a.jpg was queued with 1 earlier, so if this write overtook the queue, the file
  // would end with 1 and not 2.
  key->WriteInteger("/c/a.jpg", 2);
  // Keys go first, then the registry, so that the store's end has run before another object reads
  // the file.
  key.reset();
  again.reset();
  reg.reset();
  auto other = platform::linuxos::MakeRegistry();
  auto stored = other->OpenKey(RegistryRoot::CurrentUser, page, false);
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(stored->ReadInteger("/c/a.jpg"), 2);
  EXPECT_EQ(stored->ReadInteger("/c/b.jpg"), 1);
  EXPECT_EQ(stored->ReadInteger("/c/c.jpg"), 1);
}

#endif  // _WIN32

}  // namespace
