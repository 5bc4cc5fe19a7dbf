// The decoder library on the real system: loaded by full path only (never
// by bare name from the program's or the current folder), and unloaded at
// the process's end so that the working folder's copy can be deleted.
#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>

#include "music/MPEGPlay.h"
#include "platform/DynamicLibrary.h"
#include "platform/Service.h"
#include "platform/windows/WindowsPlatform.h"
#include "util/Files.h"
#include "util/Text.h"

namespace {

namespace fs = std::filesystem;

TEST(WindowsDecoderLibraryTest, LoadedByFullPathAndUnloadedAtTheEnd) {
  platform::windows::Install();
  fs::path folder = fs::temp_directory_path() / "imagesaver-decoder-load-test";
  fs::remove_all(folder);
  fs::create_directories(folder);
  fs::path copy = folder / "MPEGDLL.DLL";
  fs::copy_file(fs::path(MPEGDLL_FILE), copy);

  auto& libraries = platform::Service<platform::DynamicLibraries>::Get();
  fs::path cwd = fs::current_path();
  fs::current_path(folder);
  EXPECT_EQ(libraries.Load("MPEGDLL.DLL"), nullptr);  // bare name: not searched for
  EXPECT_EQ(libraries.Load(".\\MPEGDLL.DLL"), nullptr);
  fs::current_path(cwd);

  {
    music::TMPEGPlayer player;
    player.PathToDLL = util::Utf8Of(folder);
    ASSERT_NO_THROW(player.LoadDecoder());
    EXPECT_TRUE(player.Loaded());
  }
  // The player is gone, the library stays loaded: its file cannot go yet.
  EXPECT_NE(GetModuleHandleW(copy.wstring().c_str()), nullptr);
  EXPECT_FALSE(DeleteFileW(copy.wstring().c_str()));
  music::UnloadDecoderLibraries();
  EXPECT_EQ(GetModuleHandleW(copy.wstring().c_str()), nullptr);
  EXPECT_TRUE(DeleteFileW(copy.wstring().c_str()));
  fs::remove_all(folder);
}

}  // namespace
