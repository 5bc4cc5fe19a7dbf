/*
 * Checks the Linux paths, display key and library loading, and the named mutexes of the headless
 * and Linux backends. The Linux tests steer the code through environment variables and the current
 * folder, which belong to the whole process, so each test puts back what it changed. The mutex
 * test runs the same sequence on both backends to hold them to one behaviour.
 */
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
// Points TMPDIR at a folder of its own, so that a test can put anything it likes where the private
// folder belongs. Only the base folder is made here; the private one is left for the code under
// test to create.
class LinuxTempDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    base_ = fs::temp_directory_path() / ("imagesaver-tmpdir-" + std::to_string(getpid()));
    fs::remove_all(base_);
    fs::create_directories(base_);
    const char* old = std::getenv("TMPDIR");
    had_ = old != nullptr;
    // The value is copied because setenv below may invalidate the pointer that getenv returned.
    // had_ keeps an unset variable apart from an empty one, so that TearDown restores the right
    // state.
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
  // lstat does not follow links, so the mode read here is that of the entry itself.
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
  // Removes only the link and not the folder it points to, which frees the name for the plain
  // file.
  fs::remove(private_);
  std::FILE* f = std::fopen(private_.c_str(), "w");  // a plain file in its place
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  EXPECT_EQ(platform::linuxos::MakePaths()->TempDir(), "");
}

// The display key: one per X server or Wayland display, whatever screen of
// it, and always a plain file name.
TEST(LinuxDisplayKeyTest, OnePerDisplayAndAPlainName) {
  // A null pointer means that the variable is unset for that case. Where both are given the
  // Wayland name wins, and ":0" and ":0.1" share a key because the screen number is dropped.
  struct Case {
    const char* wayland;
    const char* x;
    const char* key;
  } cases[] = {
      {nullptr, ":0", "x11-0"},
      {nullptr, ":0.1", "x11-0"},
      {nullptr, ":12", "x11-12"},
      {nullptr, "localhost:10.0", "x11-localhost-10"},
      {nullptr, "/tmp/launch-x/org.x:0", "x11-_tmp_launch-x_org.x-0"},
      {"wayland-1", ":0", "wl-wayland-1"},
      {"/run/user/1000/wayland-0", nullptr, "wl-wayland-0"},
      {nullptr, nullptr, ""},
      {nullptr, "nocolon", ""},
  };
  const char* oldWayland = std::getenv("WAYLAND_DISPLAY");
  const char* oldX = std::getenv("DISPLAY");
  // Copied before the loop changes the variables, since setenv and unsetenv may invalidate the
  // pointers. The pointers themselves are later only tested for null.
  std::string savedWayland = oldWayland ? oldWayland : "", savedX = oldX ? oldX : "";
  // One object serves all cases, so DisplayKey has to read the environment at each call and must
  // not remember its first answer.
  auto paths = platform::linuxos::MakePaths();
  for (const Case& c : cases) {
    if (c.wayland) setenv("WAYLAND_DISPLAY", c.wayland, 1);
    else unsetenv("WAYLAND_DISPLAY");
    if (c.x) setenv("DISPLAY", c.x, 1);
    else unsetenv("DISPLAY");
    EXPECT_EQ(paths->DisplayKey(), c.key) << (c.wayland ? c.wayland : "-") << " " << (c.x ? c.x : "-");
  }
  if (oldWayland) setenv("WAYLAND_DISPLAY", savedWayland.c_str(), 1);
  else unsetenv("WAYLAND_DISPLAY");
  if (oldX) setenv("DISPLAY", savedX.c_str(), 1);
  else unsetenv("DISPLAY");
}

// Libraries load by full path only: a bare or relative name loads nothing,
// even with a matching file in the current folder or on the loader's path.
TEST_F(LinuxTempDirTest, LibrariesLoadByFullPathOnly) {
  fs::path folder = base_ / "libs";
  fs::create_directories(folder);
  // Any real shared library stands for the decoder library.
  const char* system[] = {"/lib/x86_64-linux-gnu/libm.so.6", "/usr/lib/x86_64-linux-gnu/libm.so.6", "/lib64/libm.so.6"};
  fs::path source;
  for (const char* s : system)
    if (fs::exists(s)) source = s;
  if (source.empty()) GTEST_SKIP() << "no libm to copy";
  fs::copy_file(source, folder / "libmpegdll.so");
  auto libraries = platform::linuxos::MakeDynamicLibraries();
  // No file of this name exists. The load succeeds because the name is turned into libmpegdll.so,
  // in lower case, in the same folder.
  EXPECT_NE(libraries->Load((folder / "MPEGDLL.DLL").string()), nullptr);  // lib<name>.so in that folder
  EXPECT_NE(libraries->Load((folder / "libmpegdll.so").string()), nullptr);
  fs::path cwd = fs::current_path();
  // From here on the relative names would find the copied library if they were resolved against
  // the current folder, so a null result shows that the name itself was refused.
  fs::current_path(folder);
  const char* oldPath = std::getenv("LD_LIBRARY_PATH");
  std::string saved = oldPath ? oldPath : "";
  setenv("LD_LIBRARY_PATH", folder.c_str(), 1);
  for (const char* name : {"mpegdll.dll", "MPEGDLL.DLL", "libmpegdll.so", "./libmpegdll.so", "libs/../libmpegdll.so"})
    EXPECT_EQ(libraries->Load(name), nullptr) << name;
  fs::current_path(cwd);
  if (oldPath) setenv("LD_LIBRARY_PATH", saved.c_str(), 1);
  else unsetenv("LD_LIBRARY_PATH");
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
    // Starts as true so that the false expected for the first Create must have been written by the
    // call.
    bool exists = true;
    auto first = mutex->Create("imagesaver-test-mutex", exists);
    ASSERT_NE(first, nullptr);
    EXPECT_FALSE(exists);
    auto second = mutex->Create("imagesaver-test-mutex", exists);
    EXPECT_TRUE(exists);
    // Gives up the second handle while the first is still held. Once first goes too, the name must
    // be free, which the third Create checks.
    second.reset();
    // A different name must not collide with the one still held by first.
    auto other = mutex->Create("imagesaver-other-mutex", exists);
    EXPECT_FALSE(exists);
    first.reset();
    auto third = mutex->Create("imagesaver-test-mutex", exists);
    EXPECT_FALSE(exists);
  }
}

}  // namespace
