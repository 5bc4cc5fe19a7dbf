#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "platform/NamedMutex.h"
#include "platform/Service.h"
#include "platform/headless/HeadlessFoundation.h"
#include "platform/headless/HeadlessPlatform.h"
#ifndef _WIN32
#include "platform/linux/LinuxFoundation.h"
#endif

namespace fs = std::filesystem;

namespace {

#ifndef _WIN32
class LinuxTempDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    base_ = fs::temp_directory_path() / ("imagesaver-tmpdir-" + std::to_string(getpid()));
    fs::remove_all(base_);
    fs::create_directories(base_);
    const char* old = std::getenv("TMPDIR");
    had_ = old != nullptr;
    saved_ = old ? old : "";
    setenv("TMPDIR", base_.c_str(), 1);
    private_ = base_ / ("imagesaver-" + std::to_string(geteuid()));
  }
  void TearDown() override {
    if (had_) setenv("TMPDIR", saved_.c_str(), 1);
    else unsetenv("TMPDIR");
    fs::remove_all(base_);
  }
  fs::path base_, private_;
  std::string saved_;
  bool had_ = false;
};

TEST_F(LinuxTempDirTest, ThePrivateFolderIsCreatedWithMode0700) {
  auto paths = platform::linuxos::MakePaths();
  EXPECT_EQ(paths->TempDir(), private_.string() + "/");
  struct stat st {};
  ASSERT_EQ(lstat(private_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // A folder of ours left open to others is closed again.
  chmod(private_.c_str(), 0777);
  EXPECT_EQ(paths->TempDir(), private_.string() + "/");
  ASSERT_EQ(lstat(private_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(LinuxTempDirTest, ASymbolicLinkInItsPlaceIsRefused) {
  fs::create_directories(base_ / "elsewhere");
  fs::create_directory_symlink(base_ / "elsewhere", private_);
  EXPECT_EQ(platform::linuxos::MakePaths()->TempDir(), "");
  fs::remove(private_);
  std::FILE* f = std::fopen(private_.c_str(), "w");  // a plain file in its place
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  EXPECT_EQ(platform::linuxos::MakePaths()->TempDir(), "");
}

#endif  // _WIN32

TEST(NamedMutexTest, ASecondCreateSeesTheFirstUntilItIsReleased) {
  platform::headless::Install();
  auto headless = platform::headless::MakeNamedMutex();
  std::vector<platform::NamedMutex*> mutexes = {headless.get()};
#ifndef _WIN32
  auto lockFile = platform::linuxos::MakeNamedMutex();
  mutexes.push_back(lockFile.get());
#endif
  for (platform::NamedMutex* mutex : mutexes) {
    bool exists = true;
    auto first = mutex->Create("imagesaver-test-mutex", exists);
    ASSERT_NE(first, nullptr);
    EXPECT_FALSE(exists);
    auto second = mutex->Create("imagesaver-test-mutex", exists);
    EXPECT_TRUE(exists);
    second.reset();
    auto other = mutex->Create("imagesaver-other-mutex", exists);
    EXPECT_FALSE(exists);
    first.reset();
    auto third = mutex->Create("imagesaver-test-mutex", exists);
    EXPECT_FALSE(exists);
  }
}

}  // namespace
