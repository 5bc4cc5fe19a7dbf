// saverkit build's choice of the decoder library a saver carries: the one
// beside the engine that matches the engine's platform and bitness, packed
// as the raw item "MPEGDLL.DLL", and only for a music list holding an MP3.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "DecoderLibrary.h"
#include "platform/Paths.h"
#include "platform/Service.h"
#include "platform/headless/HeadlessPlatform.h"
#include "util/Files.h"

namespace {

namespace fs = std::filesystem;

std::string Bytes(const std::string& path) {
  std::string b;
  util::ReadFileBytes(path, b);
  return b;
}

// The first bytes of a program file of each kind, enough to tell them apart.
std::string Elf(int bits) {
  std::string s = "\x7f" "ELF";
  s += char(bits == 64 ? 2 : 1);
  s += std::string(59, '\0');
  return s + "elf body";
}
std::string Pe(int bits) {
  std::string s(0x40, '\0');
  s[0] = 'M';
  s[1] = 'Z';
  s[0x3C] = 0x40;                                   // offset of the PE header
  s += std::string("PE\0\0", 4) + std::string(20, '\0');  // signature, file header
  s += bits == 64 ? std::string("\x0b\x02", 2) : std::string("\x0b\x01", 2);
  s += std::string(200, '\0');
  return s + "pe body";
}

class DecoderLibraryTest : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("decoder-library-test-" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "scratch");
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string Put(const std::string& name, const std::string& bytes) {
    fs::path file = dir_ / fs::path(name).make_preferred();
    fs::create_directories(file.parent_path());
    std::string path = util::Utf8Of(file);
    util::WriteFileBytes(path, bytes);
    return path;
  }
  fs::path dir_;
};

TEST_F(DecoderLibraryTest, PicksTheLibraryOfTheEnginesPlatformAndBitness) {
  struct Case {
    const char* what;
    std::string engine;
    std::vector<std::pair<const char*, std::string>> beside;
    const char* expected;  // file name chosen, or "" for none
  } cases[] = {
      {"64-bit Linux", Elf(64), {{"libmpegdll.so", Elf(64)}, {"MPEGDLL.DLL", Pe(64)}}, "libmpegdll.so"},
      {"32-bit Linux", Elf(32), {{"libmpegdll.so", Elf(32)}}, "libmpegdll.so"},
      {"Linux, other bitness", Elf(64), {{"libmpegdll.so", Elf(32)}}, ""},
      {"Linux, only a Windows library", Elf(64), {{"MPEGDLL.DLL", Pe(64)}}, ""},
      {"64-bit Windows", Pe(64), {{"MPEGDLL.DLL", Pe(64)}, {"libmpegdll.so", Elf(64)}}, "MPEGDLL.DLL"},
      {"32-bit Windows", Pe(32), {{"MPEGDLL.DLL", Pe(32)}}, "MPEGDLL.DLL"},
      {"Windows, other bitness", Pe(32), {{"MPEGDLL.DLL", Pe(64)}}, ""},
      {"Windows, a library that is no program", Pe(64), {{"MPEGDLL.DLL", "MZ but nothing more"}}, ""},
      {"Windows, no library", Pe(64), {}, ""},
      {"an engine that is no program", "#!/bin/sh\n", {{"libmpegdll.so", Elf(64)}}, ""},
  };
  for (const Case& c : cases) {
    fs::remove_all(dir_ / "engine");
    fs::create_directories(dir_ / "engine");
    std::string engine = Put("engine/imagesaver.scr", c.engine);
    for (const auto& [name, bytes] : c.beside) Put(std::string("engine/") + name, bytes);
    std::string chosen = saverkit::DecoderLibraryFor(engine);
    std::string expected = *c.expected ? util::Utf8Of(dir_ / "engine" / c.expected) : "";
    EXPECT_EQ(chosen, expected) << c.what;
  }
}

TEST_F(DecoderLibraryTest, PackedAsMpegdllDllOnlyForAMusicListWithAnMp3) {
  std::string engine = Put("imagesaver", Elf(64));
  std::string library = Put("libmpegdll.so", Elf(64) + " the decoder");
  std::string scratch = util::Utf8Of(dir_ / "scratch");
  struct Case {
    const char* what;
    const char* music;  // the data file's [Music] section
    bool packed;
  } cases[] = {
      {"an MP3 among other songs", "[Music]\r\nintro.wav=1\r\nsong.mp3=1\r\n", true},
      {"an upper-case ending", "[Music]\r\nSONG.MP3=1\r\n", true},
      {"a name with '=' written as '**'", "[Music]\r\na**b.mp3=1\r\n", true},
      {"no MP3", "[Music]\r\nintro.wav=1\r\nhttp://radio.example/stream=1\r\n", false},
      {"an MP3 left out of the list", "[Music]\r\nsong.mp3=0\r\n", false},
      {"no music at all", "[Set]\r\nPlayMusic=1\r\n", false},
  };
  for (const Case& c : cases) {
    std::string data = Put("saver.dat", c.music);
    std::vector<package::PackageSource> items{{Put("photo.jpg", "jpeg"), true}};
    fs::remove(dir_ / "scratch" / "MPEGDLL.DLL");
    saverkit::AddDecoderLibrary(engine, data, scratch, items);
    if (!c.packed) {
      EXPECT_EQ(items.size(), 1u) << c.what;
      continue;
    }
    ASSERT_EQ(items.size(), 2u) << c.what;
    EXPECT_EQ(util::ExtractFileName(items[1].path), "MPEGDLL.DLL") << c.what;
    EXPECT_TRUE(items[1].raw) << c.what;
    EXPECT_EQ(Bytes(items[1].path), Bytes(library)) << c.what;
  }

  // An author who brings a library of their own keeps it; nothing is added.
  std::string data = Put("saver.dat", "[Music]\r\nsong.mp3=1\r\n");
  std::vector<package::PackageSource> items{{Put("own/mpegdll.dll", "the author's"), true}};
  saverkit::AddDecoderLibrary(engine, data, scratch, items);
  EXPECT_EQ(items.size(), 1u);

  // No library for this engine: the saver is still built, without one.
  fs::remove(library);
  items = {};
  saverkit::AddDecoderLibrary(engine, data, scratch, items);
  EXPECT_TRUE(items.empty());
}

// An installed Linux engine keeps its library in its own library folder,
// not beside the program: saverkit finds it there too.
TEST_F(DecoderLibraryTest, FindsTheInstalledEnginesLibraryInItsLibraryFolder) {
  platform::headless::Install();
  auto& paths = platform::Service<platform::Paths>::Get();
  std::string engine = Put("usr/bin/imagesaver", Elf(64));
  std::string own = Put("usr/lib/imagesaver/libmpegdll.so", Elf(64) + " installed");
  paths.SetEngineLibraryDir(util::Utf8Of(dir_ / "usr" / "lib" / "imagesaver") + util::PathDelim);
  EXPECT_EQ(saverkit::DecoderLibraryFor(engine), own);
  // One beside the engine comes first; a Windows engine never takes the Linux one.
  std::string beside = Put("usr/bin/libmpegdll.so", Elf(64) + " beside");
  EXPECT_EQ(saverkit::DecoderLibraryFor(engine), beside);
  EXPECT_EQ(saverkit::DecoderLibraryFor(Put("win/imagesaver.scr", Pe(64))), "");
  paths.SetEngineLibraryDir("");
}

// The warning for MP3 songs that will not sound, which --strict refuses:
// only for songs meant for the decoder library (MediaPlayerMp3=0) in a saver
// that carries none.
TEST_F(DecoderLibraryTest, WarnsOfMp3SongsThatStaySilent) {
  platform::headless::Install();
  std::string engine = Put("engine/imagesaver", Elf(64));
  struct Case {
    const char* what;
    const char* data;
    bool library;   // one beside the engine
    bool brought;   // the author packs one
    bool warned;
  } cases[] = {
      {"decoder songs, no library", "[Set]\r\nMediaPlayerMp3=0\r\n[Music]\r\nsong.mp3=1\r\n", false, false, true},
      {"decoder songs, library found", "[Set]\r\nMediaPlayerMp3=0\r\n[Music]\r\nsong.mp3=1\r\n", true, false, false},
      {"decoder songs, the author's own", "[Set]\r\nMediaPlayerMp3=0\r\n[Music]\r\nsong.mp3=1\r\n", false, true, false},
      {"file player songs (the default)", "[Music]\r\nsong.mp3=1\r\n", false, false, false},
      {"no MP3", "[Set]\r\nMediaPlayerMp3=0\r\n[Music]\r\nsong.wav=1\r\n", false, false, false},
  };
  for (const Case& c : cases) {
    fs::remove(dir_ / "engine" / "libmpegdll.so");
    if (c.library) Put("engine/libmpegdll.so", Elf(64));
    std::vector<package::PackageSource> items{{Put("song.mp3", "ID3"), true}};
    if (c.brought) items.push_back({Put("own/MPEGDLL.DLL", Elf(64)), true});
    std::string warning = saverkit::Mp3Warning(engine, Put("saver.002", c.data), items);
    EXPECT_EQ(!warning.empty(), c.warned) << c.what << ": " << warning;
  }
}

}  // namespace
