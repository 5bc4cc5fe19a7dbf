// File replacement under a file-size limit, as a full disk would cut it.
// POSIX only: the limit is set in a child process.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "util/Files.h"

namespace fs = std::filesystem;

namespace {

TEST(FilesPosixTest, ReplaceFileBytesCutOffByASizeLimitLeavesTheOldBytes) {
  const fs::path dir = fs::temp_directory_path() / ("imagesaver-replace-" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const std::string target = (dir / "Saver.002").string();
  std::string old;
  for (int i = 0; i < 400; ++i) old += "picture" + std::to_string(i) + ".jpg=1\r\n";
  ASSERT_TRUE(util::WriteFileBytes(target, old));
  // old is 7090 bytes (400 lines of 15 characters plus the digits of i) and longer is 14180, so
  // the replacement cannot fit under the 4096-byte limit set in the child.
  const std::string longer = old + old;

  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // By default, passing the limit kills the process with SIGXFSZ. With the signal ignored, the
    // write fails with an error instead, and ReplaceFileBytes gets to return its result.
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit{4096, 4096};
    setrlimit(RLIMIT_FSIZE, &limit);
    // Exit status 0 means the replacement reported failure, as it should here. _exit keeps the
    // child from running the exit handlers and flushing the buffers it inherited from the test
    // program.
    _exit(util::ReplaceFileBytes(target, longer) ? 1 : 0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the cut-off write was reported as done";
  std::string bytes;
  ASSERT_TRUE(util::ReadFileBytes(target, bytes));
  EXPECT_EQ(bytes, old);
  EXPECT_FALSE(util::FileExists(target + ".tmp~"));

  // Success keeps the file's permission bits.
  fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_TRUE(util::ReplaceFileBytes(target, longer));
  EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  ASSERT_TRUE(util::ReadFileBytes(target, bytes));
  EXPECT_EQ(bytes, longer);
  fs::remove_all(dir);
}

}  // namespace
