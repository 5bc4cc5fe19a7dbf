/*
 * Runs the saverkit and engine executables as child processes and judges them by exit code,
 * printed text and the files they leave. Each test gets its own temporary folder from the fixture,
 * writes its inputs there, and passes shell commands to one helper that returns the status with
 * the merged output. The early tests build savers, inspect them and extract them again; the two
 * long ones walk tables of cases whose later rows use savers made by earlier rows, so their order
 * matters. The build must define SAVERKIT_EXE and ENGINE_EXE as string literals.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>
#include <random>

#include "util/Files.h"
#include "util/IniDocument.h"

namespace fs = std::filesystem;

namespace {

// Unlike a pair of separate streams, out holds standard output and standard error together, so a
// message is found whichever stream it was printed on.
struct Result {
  int code;
  std::string out;
};

// The command is handed to a shell, and the redirection added at its end binds to the last command
// of an && chain. In "a && b" only the errors of b are captured, so the command whose messages
// matter goes last. The code stays -1 if popen fails or the shell is ended by a signal.
Result RunCommand(const std::string& command) {
  Result r{-1, ""};
  FILE* p = popen((command + " 2>&1").c_str(), "r");
  if (!p) return r;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  // pclose waits for the child and returns a wait status, not the exit code itself, which is why
  // the macros are needed to take it apart.
  int status = pclose(p);
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

// Wraps for the shell without escaping, so the text itself must hold no single quote. Spaces,
// asterisks and "=" are then passed on literally, which names such as "Round Trip.scr" and
// "a**b.jpg" rely on.
std::string Quote(const std::string& s) { return "'" + s + "'"; }

class SaverkitTest : public ::testing::Test {
 protected:
  // The process id keeps parallel runs apart and the test name keeps the tests of one process
  // apart. Removing the folder first clears what an interrupted run with the same id may have
  // left, so checks that a file does not exist start from an empty folder.
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("saverkit-test-" + std::to_string(getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "items");
    // Keep the user's registry and folders out of it.
    setenv("XDG_CONFIG_HOME", (dir_ / "config").c_str(), 1);
    // Changes the environment of the test process itself, which the commands started later
    // inherit. The values outlast the test, but the next SetUp replaces them.
    setenv("XDG_DATA_HOME", (dir_ / "data").c_str(), 1);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string P(const std::string& name) { return (dir_ / name).string(); }
  // Writes the file under items/ and returns its full path unquoted, so a caller that puts it into
  // a command still has to pass it through Quote.
  std::string Item(const std::string& name, const std::string& bytes) {
    util::WriteFileBytes(P("items/" + name), bytes);
    return P("items/" + name);
  }
  fs::path dir_;
};

// Packs 2000 raw items and two zipped ones, then checks the same set from three sides: the listing
// of inspect, the extracted files byte for byte, and the data file that comes back with them.
TEST_F(SaverkitTest, BuildInspectExtractRoundTrip) {
  // A fixed seed gives the same sizes and bytes in each run, so a failure can be repeated.
  std::mt19937 rng(7);
  std::string data = "[Set]\r\nScrName=Round Trip\r\nImageSequence=0\r\nUnknown=kept\r\n[Pictures]\r\n";
  std::string raw;
  std::vector<std::pair<std::string, std::string>> files;
  for (int i = 0; i < 2000; ++i) {
    // Four names carry an equals sign, those with i = 3, 503, 1003 and 1503; the first is
    // "pic3=eq.jpg".
    std::string name = "pic" + std::to_string(i) + (i % 500 == 3 ? "=eq" : "") + ".jpg";
    // Sizes run from 20 to 219 bytes, so items of differing length follow one another and a wrong
    // offset shows up as wrong bytes.
    std::string bytes(size_t(20 + rng() % 200), '\0');
    for (char& c : bytes) c = char(rng());
    files.push_back({name, bytes});
    Item(name, bytes);
    raw += " " + Quote("items/" + name);  // relative: the command line stays short
    std::string key = name;
    // An equals sign would end the key in an INI line, so the data file writes "**" for it:
    // "pic3=eq.jpg" is listed as "pic3**eq.jpg=1". The file on disk keeps its real name.
    if (key.find('=') != std::string::npos) key.replace(key.find('='), 1, "**");
    data += key + "=1\r\n";
  }
  // These two must follow the loop directly, because they are fetched below as files[2000] and
  // files[2001].
  files.push_back({"rss_template.htm", std::string(3000, 'h')});
  files.push_back({"read=me.txt", "readme text"});
  std::string zipped = " " + Quote(Item("rss_template.htm", files[2000].second)) + " " +
                       Quote(Item("read=me.txt", files[2001].second));
  data += "[feeds]\r\nNews=http://example.invalid/rss\r\n";
  util::WriteFileBytes(P("Round.002"), data);

  std::string saver = P("Round Trip.scr");
  // The cd makes the relative "items/..." names resolve. The two executables are started or opened
  // from that folder as well, so their paths must hold from there, as absolute ones do.
  Result build = RunCommand("cd " + Quote(dir_.string()) + " && " + SAVERKIT_EXE + " build --engine " + ENGINE_EXE + " --data " + Quote(P("Round.002")) +
                     " --raw" + raw + " --zip" + zipped + " -o " + Quote(saver));
  ASSERT_EQ(build.code, 0) << build.out;
  EXPECT_NE(build.out.find("2002 items"), std::string::npos) << build.out;
  // The engine image is unchanged at the start of the saver.
  std::string engine, built;
  util::ReadFileBytes(ENGINE_EXE, engine);
  util::ReadFileBytes(saver, built);
  // Compares only the first engine.size() bytes of the saver; what was packed lies behind them.
  EXPECT_EQ(built.compare(0, engine.size(), engine), 0);

  Result json = RunCommand(std::string(SAVERKIT_EXE) + " inspect " + Quote(saver) + " --json");
  ASSERT_EQ(json.code, 0) << json.out;
  const std::string& j = json.out;
  // The data file sets neither effects nor music, so UseEffects and Music show what inspect
  // reports for absent settings. The saver is "Round Trip.scr" but its data file is "Round.002",
  // and direct_play is false.
  for (const char* expected :
       {"\"packaged\": true", "\"direct_play\": false", "\"data_file\": \"Round.002\"",
        "{\"key\": \"pic0.jpg\", \"start\": ", "{\"key\": \"pic3**eq.jpg\", \"start\": ", "\"raw\": false}",
        "\"ScrName\": \"Round Trip\"", "\"ImageSequence\": 0", "\"UseEffects\": [5, 6, 7, 8, 11,",
        "\"feeds\": [\"News\"]", "\"Music\": []"})
    EXPECT_NE(j.find(expected), std::string::npos) << expected;
  EXPECT_NE(j.find("\"Pictures\": [\"pic0.jpg\", \"pic1.jpg\""), std::string::npos);
  size_t keys = 0;
  // Counts the item objects by their opening text. 2000 raw and 2 zipped items make 2002; moving
  // on by one character is enough, as the pattern cannot overlap itself.
  for (size_t at = j.find("{\"key\""); at != std::string::npos; at = j.find("{\"key\"", at + 1)) ++keys;
  EXPECT_EQ(keys, 2002u);
  // Items lie back to back right after the engine.
  EXPECT_NE(j.find("{\"key\": \"pic0.jpg\", \"start\": " + std::to_string(engine.size()) + ", "), std::string::npos);

  Result text = RunCommand(std::string(SAVERKIT_EXE) + " inspect " + Quote(saver));
  ASSERT_EQ(text.code, 0) << text.out;
  EXPECT_NE(text.out.find("packaged:    yes"), std::string::npos) << text.out.substr(0, 300);

  Result extract = RunCommand(std::string(SAVERKIT_EXE) + " extract " + Quote(saver) + " " + Quote(P("out")));
  ASSERT_EQ(extract.code, 0) << extract.out.substr(0, 2000);
  // The files are looked up under their real names, so "pic3**eq.jpg" has to come out as
  // "pic3=eq.jpg" again. The ASSERTs stop at the first mismatch instead of printing thousands.
  for (const auto& [name, bytes] : files) {
    std::string got;
    ASSERT_TRUE(util::ReadFileBytes(P("out/" + name), got)) << name;
    ASSERT_EQ(got, bytes) << name;
  }
  size_t count = 0;
  for ([[maybe_unused]] auto& e : fs::directory_iterator(P("out"))) ++count;
  // 2002 items and one data file make 2003 entries. The exact count also catches extra files that
  // the name checks above would miss.
  EXPECT_EQ(count, files.size() + 1);  // and the data file; no working copies
  util::IniDocument carried;
  carried.LoadFromFile(P("out/Round.002"));
  EXPECT_EQ(carried.ReadString("Set", "ScrName", ""), "Round Trip");
  EXPECT_EQ(carried.ReadString("Set", "Unknown", ""), "kept");
  // Each item owns two entries in [zippos], its key with "_1" and with "_2", so 2002 items give
  // 4004 keys.
  EXPECT_EQ(carried.Keys("zippos").size(), 2 * files.size());
}

// Here saver and data file share the stem "Holiday" and direct_play is true, the counterpart to
// the round trip above, where the stems differ.
TEST_F(SaverkitTest, DirectPlayFollowsTheSaversName) {
  util::WriteFileBytes(P("Holiday.002"), "[Set]\r\n");
  ASSERT_EQ(RunCommand(std::string(SAVERKIT_EXE) + " build --engine " + ENGINE_EXE + " --data " + Quote(P("Holiday.002")) +
                " -o " + Quote(P("Holiday.EXE"))).code, 0);
  Result r = RunCommand(std::string(SAVERKIT_EXE) + " inspect " + Quote(P("Holiday.EXE")) + " --json");
  EXPECT_NE(r.out.find("\"direct_play\": true"), std::string::npos) << r.out.substr(0, 300);
  // The bare engine serves as the other extreme: inspect accepts it, but reports nothing packaged
  // and an empty item list.
  r = RunCommand(std::string(SAVERKIT_EXE) + " inspect " + ENGINE_EXE + " --json");
  EXPECT_NE(r.out.find("\"packaged\": false"), std::string::npos) << r.out.substr(0, 300);
  EXPECT_NE(r.out.find("\"items\": []"), std::string::npos);
}

// Each case must fail with its own message and leave no output. A name containing "**" is refused
// for items and data file alike: as "**" stands for "=" in a key, "a**b.jpg" would read back as
// "a=b.jpg".
TEST_F(SaverkitTest, BuildRefusesWhatTheEngineCouldNotReadBack) {
  util::WriteFileBytes(P("Holiday.002"), "[Set]\r\n");
  std::string noise(400000, '\0');
  std::mt19937 rng(1);
  for (char& c : noise) c = char(rng());
  std::string big = "[Set]\r\nBuild_ReadmeText=";
  // Folds each random byte into one of 90 printable characters from '!' to 'z', so the value stays
  // on one line. Such text hardly compresses: at about 6.5 bits a character, 400000 of them still
  // need some 324000 bytes, well above the 150000 named in the expected message.
  for (unsigned char c : noise) big += char('!' + c % 90);
  util::WriteFileBytes(P("Big.002"), big + "\r\n");
  util::WriteFileBytes(P("Bad**Name.002"), "[Set]\r\n");
  // The Item calls inside the table write their files while it is being filled, before the first
  // command runs. missing.jpg is only named and never written.
  struct Case {
    std::string args;
    const char* message;
  } cases[] = {
      {" --data " + Quote(P("Holiday.002")) + " --raw " + Quote(Item("a**b.jpg", "x")), "may not contain \"**\""},
      {" --data " + Quote(P("Big.002")), "150000"},
      {" --data " + Quote(P("Bad**Name.002")), "may not contain \"**\""},
      {" --data " + Quote(P("Holiday.002")) + " --raw " + Quote(P("items/missing.jpg")), "not found"},
      {" --data " + Quote(P("Holiday.002")) + " --raw " + Quote(Item("marker.jpg", "#sevrin#x**")), "#sevrin#"},
  };
  for (const Case& c : cases) {
    Result r = RunCommand(std::string(SAVERKIT_EXE) + " build --engine " + ENGINE_EXE + c.args + " -o " + Quote(P("out.scr")));
    EXPECT_NE(r.code, 0) << c.args;
    EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out;
    // All cases share this output name, so a file left by one of them would make the following
    // ones fail too.
    EXPECT_FALSE(fs::exists(P("out.scr"))) << c.args;
  }
}

// A tiny 2 x 2 24-bit BMP, which the engine's decoders read.
std::string TinyBmp() {
  std::string b = "BM";
  // Appends the lowest byte first, as BMP stores its numbers: 54 becomes 36 00 00 00 in
  // hexadecimal. Writing byte by byte makes the result independent of the machine's own byte
  // order.
  auto u32 = [&](std::uint32_t v) { for (int i = 0; i < 4; ++i) b += char((v >> (8 * i)) & 255); };
  auto u16 = [&](std::uint16_t v) { b += char(v & 255); b += char(v >> 8); };
  // File header: total size, a reserved field and the offset of the pixels. 14 bytes of file
  // header and 40 of info header put the pixels at 54, and 16 bytes of them make a file of 70.
  u32(54 + 16); u32(0); u32(54);
  // Info header: its own size, width, height, one plane, 24 bits per pixel, no compression and 16
  // bytes of pixels. A changed width or height has to be followed in the sizes here and above, and
  // in the rows below.
  u32(40); u32(2); u32(2); u16(1); u16(24); u32(0); u32(16); u32(2835); u32(2835); u32(0); u32(0);
  // Two pixels of three bytes make 6, and BMP pads each row to a multiple of 4, hence 8. The
  // length is given explicitly because the literal ends in zero bytes, at which a string made from
  // the bare pointer would stop.
  for (int row = 0; row < 2; ++row) b += std::string("\x10\x20\x30\x10\x20\x30\0\0", 8);
  return b;
}

std::string ReadAll(const std::string& path) {
  std::string bytes;
  util::ReadFileBytes(path, bytes);
  return bytes;
}

// What saverkit promises a saver author: it never writes over one of its
// inputs, takes only the engine as engine, reports text as the engine reads
// it, packs only what it is given, warns about what the saver lists but
// cannot show, gives back everything a saver carries, composes as the show
// does, answers --help, and the engine says why /c cannot run without a
// display.
TEST_F(SaverkitTest, KeepsTheAuthorsFilesAndTellsTheTruth) {
  const std::string kit = SAVERKIT_EXE;
  const std::string pic = Item("pic.bmp", TinyBmp());
  const std::string cafe = Item("Caf\xC3\xA9.bmp", TinyBmp());
  // Named like a picture but holding text, so it can be packed and yet not decoded. This gives one
  // of the two warnings expected below; the listed but absent gone.jpg gives the other.
  const std::string bad = Item("bad.jpg", "this is text, not a picture\n");
  // A data file written on Windows (ANSI): "Café €5" in Windows-1252, a
  // caption, and [zippos]/[notzip] entries left from another saver.
  util::WriteFileBytes(P("Holiday.002"),
                       "[Set]\r\nScrName=Caf\xE9 \x80" "5\r\n[Pictures]\r\npic.bmp=1\r\nCaf\xC3\xA9.bmp=1\r\nbad.jpg=1\r\n"
                       "gone.jpg=1\r\n[zippos]\r\nold.jpg_1=10\r\nold.jpg_2=20\r\n[notzip]\r\nold.jpg=1\r\n");
  const std::string engineCopy = P("engcopy");
  // The cases that try to write over the engine or read it as an input use this copy, so that a
  // failing check does not destroy the real executable.
  fs::copy_file(ENGINE_EXE, engineCopy);
  // Another name for the data file. Comparing the paths as text would not show that writing to
  // this one changes Holiday.002.
  fs::create_symlink(P("Holiday.002"), P("data-link.002"));
  util::WriteFileBytes(P("fake-engine"), "#!/bin/sh\necho hi\n");
  // Taken before any command runs, so the cases can prove that a refused build left its inputs
  // byte for byte as they were.
  const std::string engineBytes = ReadAll(engineCopy), picBytes = ReadAll(pic), dataBytes = ReadAll(P("Holiday.002"));
  // A command without items and without an output; the cases append "--raw", "--strict" and "-o"
  // as they need them.
  const std::string build = kit + " build --engine " + Quote(engineCopy) + " --data " + Quote(P("Holiday.002"));
  const std::string items = " --raw " + Quote(pic) + " " + Quote(cafe) + " " + Quote(bad);
  const std::string saver = P("Holiday.scr");
  // Leaves out font, size, colour and offsets on purpose. One case composes with these arguments
  // alone and again with the defaults spelt out, and expects the same picture.
  const std::string composeArgs = " compose --area 160x120 --caption Harbour --caption-position 3 " + Quote(pic);

  // One command with what it must return and print. The optional after step holds checks that the
  // output alone cannot answer, and does nothing unless a case supplies it.
  struct Case {
    std::string name, command;
    int code;  // -1: any failure
    std::vector<std::string> expected;
    std::function<void()> after = [] {};
  };
  // The rows run from top to bottom and build on each other: "build warns" writes Holiday.scr,
  // which the later rows use as engine, inspect, extract and finally start with /c. Moving that
  // row down would break them.
  const std::vector<Case> cases = {
      // 1. an output that is one of the inputs, however spelt
      {"output is an item", build + items + " -o " + Quote(pic), 2, {"same file as an item"},
       [&] { EXPECT_EQ(ReadAll(pic), picBytes); }},
      {"output is the engine", build + items + " -o " + Quote(dir_.string() + "/./engcopy"), 2, {"same file as the engine"},
       [&] {
         EXPECT_EQ(ReadAll(engineCopy), engineBytes);
         // Equal bytes are not enough for an engine: it must still be executable by its owner
         // after the refused build.
         EXPECT_NE(fs::status(engineCopy).permissions() & fs::perms::owner_exec, fs::perms::none);
       }},
      {"output is the data file by a link", build + " -o " + Quote(P("data-link.002")), 2, {"same file as the data file"},
       [&] { EXPECT_EQ(ReadAll(P("Holiday.002")), dataBytes); }},
      // 2. only the engine is an engine
      {"a text file as engine",
       kit + " build --engine " + Quote(P("fake-engine")) + " --data " + Quote(P("Holiday.002")) + " -o " + Quote(P("x.scr")),
       -1, {"is not an engine"}, [&] { EXPECT_FALSE(fs::exists(P("x.scr"))); }},
      {"saverkit as engine",
       kit + " build --engine " + kit + " --data " + Quote(P("Holiday.002")) + " -o " + Quote(P("x.scr")), -1,
       {"does not carry the engine's mark"}, [&] { EXPECT_FALSE(fs::exists(P("x.scr"))); }},
      // 5. warnings about what the saver lists but cannot show; 4. only the
      // items packed have places
      {"build warns", build + items + " -o " + Quote(saver), 0,
       {"\"bad.jpg\" is packaged but no picture decoder reads it", "\"gone.jpg\" is listed but not packaged", "3 items"}},
      {"build --strict refuses", build + items + " --strict -o " + Quote(P("strict.scr")), -1,
       {"refused (--strict): 2 warning(s)"}, [&] { EXPECT_FALSE(fs::exists(P("strict.scr"))); }},
      {"a saver as engine",
       kit + " build --engine " + Quote(saver) + " --data " + Quote(P("Holiday.002")) + " -o " + Quote(P("x.scr")), -1,
       {"already a saver"}, [&] { EXPECT_FALSE(fs::exists(P("x.scr"))); }},
      // 3. the engine's text as proper JSON; 4, 5 as seen by inspect
      {"inspect --json", kit + " inspect " + Quote(saver) + " --json", 0,
       {"\"ScrName\": \"Caf\xC3\xA9 \xE2\x82\xAC" "5\"", "{\"key\": \"Caf\xC3\xA9.bmp\", \"start\": ",
        "\"warnings\": [\"[Pictures] \\\"bad.jpg\\\" is packaged but no picture decoder reads it",
        "\"[Pictures] \\\"gone.jpg\\\" is listed but not packaged\"]"},
       [&] {
         Result r = RunCommand(kit + " inspect " + Quote(saver) + " --json");
         EXPECT_EQ(r.out.find("old.jpg"), std::string::npos) << "a stale [zippos] entry was kept";
         EXPECT_EQ(r.out.find("\\u00"), std::string::npos) << "bytes escaped one by one";
       }},
      // the text table pads by characters: "Café.bmp" is 8 of 40
      {"inspect text", kit + " inspect " + Quote(saver), 0,
       {"  Caf\xC3\xA9.bmp" + std::string(32, ' ') + " start ", "warnings (2)"}},
      // 6. extract gives back the data file too
      {"extract", kit + " extract " + Quote(saver) + " " + Quote(P("out")), 0, {"Holiday.002"},
       [&] {
         util::IniDocument back;
         back.LoadFromFile(P("out/Holiday.002"));
         // The extracted data file keeps the Windows-1252 bytes, while inspect shows the same name
         // in UTF-8. The literal is split before the 5 because a hex escape takes all hex digits
         // that follow it.
         EXPECT_EQ(back.ReadString("Set", "ScrName", ""), "Caf\xE9 \x80" "5");
         // The carried [zippos] is written anew: the packed picture has its entry, and the old.jpg
         // entries from the input are gone.
         EXPECT_TRUE(back.KeyExists("zippos", "pic.bmp_1"));
         EXPECT_FALSE(back.KeyExists("zippos", "old.jpg_1"));
         EXPECT_FALSE(fs::exists(P("out/old.jpg")));
       }},
      // 7. compose's caption defaults are the show's: 9 pt white "MS Sans Serif"
      {"compose defaults", kit + composeArgs + " -o " + Quote(P("default.png")), 0, {"ComposedRect"},
       [&] {
         Result r = RunCommand(kit + composeArgs +
                               " --caption-font 'MS Sans Serif' --caption-size 9 --caption-color FFFFFF --caption-x 10"
                               " --caption-y 10 -o " + Quote(P("explicit.png")));
         // An ASSERT in a lambda leaves only the lambda, so the comparison is skipped but the
         // remaining cases still run.
         ASSERT_EQ(r.code, 0) << r.out;
         // Compares whole PNG files, so any difference in font, size, colour or position shows up,
         // as would a change in how the image is encoded.
         EXPECT_EQ(ReadAll(P("default.png")), ReadAll(P("explicit.png")));
       }},
      // 8. --help, folders, gallery wording
      {"build --help", kit + " build --help", 0, {"usage: saverkit build [--engine FILE]", "--strict"}},
      {"inspect --help", kit + " inspect --help", 0, {"usage: saverkit inspect SAVER"}},
      {"extract --help", kit + " extract --help", 0, {"usage: saverkit extract SAVER DIR"}},
      {"render --help", kit + " render --help", 0, {"usage: saverkit render --style N"}},
      {"compose --help", kit + " compose --help", 0, {"usage: saverkit compose --area WxH", "9 pt, white"}},
      {"gallery --help", kit + " gallery --help", 0, {"usage: saverkit gallery -o SHEET.png"}},
      {"a folder as item", build + " --raw " + Quote(P("items")) + " -o " + Quote(P("x.scr")), -1,
       {"is a folder"}, [&] { EXPECT_FALSE(fs::exists(P("x.scr"))); }},
      {"a folder to inspect", kit + " inspect " + Quote(P("items")), -1, {"is a folder"}},
      {"a folder to compose", kit + " compose --area 10x10 " + Quote(P("items")) + " -o " + Quote(P("x.png")), -1,
       {"is a folder"}},
      {"gallery sheet", kit + " gallery --size 8x8 -o " + Quote(P("sheet.png")), 0, {": 172 styles and the plain cut at progress"}},
      // 9. the settings dialog without a display
      {"/c without display", "env -u DISPLAY -u WAYLAND_DISPLAY TMPDIR=" + Quote(P("")) + " " + Quote(saver) + " /c", 1,
       {"no display"}},
  };
  // The checks in the loop do not stop the test, so one run reports every failing case, each
  // labelled with its name by the trace. The after step runs even if the exit code was wrong, and
  // later cases may then fail as a consequence.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Result r = RunCommand(c.command);
    if (c.code < 0) EXPECT_NE(r.code, 0) << r.out;
    else EXPECT_EQ(r.code, c.code) << r.out.substr(0, 2000);
    for (const std::string& e : c.expected) EXPECT_NE(r.out.find(e), std::string::npos) << e << "\n" << r.out.substr(0, 2000);
    c.after();
  }
}

// What "saverkit folder" and the rest promise a new saver author: the
// photo, a file beside the output and an empty folder are never turned
// into a saver silently; a dropped style number, per-picture entries that
// match no picture and a file that is no saver are said; the engine is
// found by name; every command explains its options; the engine answers
// --help instead of starting a show; uninstall undoes install.
TEST_F(SaverkitTest, AFolderSaverNeverDestroysAFileAndSaysWhatIsWrong) {
  const std::string kit = SAVERKIT_EXE;
  const std::string engine = std::string(" --engine ") + ENGINE_EXE;
  // Pictures gets one visible photo and one thumbnail in a dot folder, so a count of 1 proves that
  // hidden folders are passed over. The folder "hidden" holds pictures under dot names only and
  // must count as having none, like "empty" and "texts".
  fs::create_directories(P("Pictures/.thumbnails"));
  fs::create_directories(P("empty"));
  fs::create_directories(P("texts"));
  fs::create_directories(P("hidden/.trash"));
  const std::string photo = P("Pictures/landscape.bmp");
  util::WriteFileBytes(photo, TinyBmp());
  util::WriteFileBytes(P("Pictures/.thumbnails/t.bmp"), TinyBmp());
  util::WriteFileBytes(P("texts/notes.txt"), "text");
  util::WriteFileBytes(P("hidden/.trash/old.bmp"), TinyBmp());
  util::WriteFileBytes(P("hidden/.secret.bmp"), TinyBmp());
  fs::create_directories(P("out"));
  fs::create_directories(P("home"));
  // Has the same stem as the saver that a later case writes beside it with the name Holiday, so a
  // data file put there under that name would overwrite it.
  util::WriteFileBytes(P("out/Holiday.002"), "the user's own file");
  const std::string photoBytes = ReadAll(photo);
  // A data file with a style list and per-picture entries.
  util::WriteFileBytes(P("Styles.002"),
                       "[Set]\r\nuseeffects=59,58,70,69\r\n[Pictures]\r\npic.bmp=1\r\n[effects]\r\npic.bmp=3,4\r\n"
                       "gone.bmp=5,\r\n[captions]\r\npic.bmp=Harbour\r\nnope.bmp=x\r\n[intervals]\r\npic.bmp=4\r\n");
  const std::string pic = Item("pic.bmp", TinyBmp());
  // Puts the engine's folder first on the search path, so that "imagesaver" is found without a
  // path. The trailing space separates the assignment from the command that follows it.
  const std::string pathWithEngine = "PATH=" + fs::path(ENGINE_EXE).parent_path().string() + ":/usr/bin:/bin ";

  // The command is written as arguments to env, which the loop puts in front. It may therefore
  // begin with "-C DIR" or with assignments such as HOME= and PATH= before the program name. env
  // covers only the part before the first &&.
  struct Case {
    std::string name, command;
    int code;  // -1: any failure
    std::vector<std::string> expected;
    std::function<void()> after = [] {};
  };
  // Styles.002 is made for warnings. "59,58,70,69" and "3,4" end without a comma, which gives the
  // 2 that --strict refuses. "5," ends properly, but gone.bmp and nope.bmp match no picture; with
  // these inspect arrives at 4. Order matters here too: styles.scr must be built before it is
  // inspected, Rel.scr installed before it is uninstalled, and Me.scr is removed so that Pictures
  // is left as it was.
  const std::vector<Case> cases = {
      {"output is a photo of the folder", kit + " folder " + Quote(P("Pictures")) + engine + " -o " + Quote(photo), -1,
       {"is a file of the folder", "nothing was written"}, [&] { EXPECT_EQ(ReadAll(photo), photoBytes); }},
      {"output is the engine", kit + " folder " + Quote(P("Pictures")) + " -o " + ENGINE_EXE + engine, -1,
       {"is the engine"}},
      // a saver made into the folder before is no photo: it is made anew
      {"a saver in the folder, made again",
       kit + " folder " + Quote(P("Pictures")) + engine + " -o " + Quote(P("Pictures/Me.scr")) + " && " + kit +
           " folder " + Quote(P("Pictures")) + engine + " -o " + Quote(P("Pictures/Me.scr")),
       0, {"Pictures/Me.scr: a saver of"}, [&] { fs::remove(P("Pictures/Me.scr")); }},
      {"a file beside the output is kept",
       kit + " folder " + Quote(P("Pictures")) + " --name Holiday" + engine + " -o " + Quote(P("out/Holiday.scr")), 0,
       {"1 pictures now"},  // the thumbnail is hidden
       [&] {
         EXPECT_EQ(ReadAll(P("out/Holiday.002")), "the user's own file");
         std::vector<std::string> left;
         for (auto& e : fs::directory_iterator(P("out"))) left.push_back(e.path().filename().string());
         // A directory is listed in no particular order, so the names are sorted before the
         // comparison. The exact list also proves that no working file stayed beside the saver.
         std::sort(left.begin(), left.end());
         EXPECT_EQ(left, (std::vector<std::string>{"Holiday.002", "Holiday.scr"}));
       }},
      {"an empty folder", kit + " folder " + Quote(P("empty")) + engine + " -o " + Quote(P("e.scr")), -1,
       {"empty/ holds no pictures"}, [&] { EXPECT_FALSE(fs::exists(P("e.scr"))); }},
      {"a folder of no pictures", kit + " folder " + Quote(P("texts")) + engine + " -o " + Quote(P("e.scr")), -1,
       {"texts/ holds no pictures"}},
      {"a folder of hidden pictures only", kit + " folder " + Quote(P("hidden")) + engine + " -o " + Quote(P("e.scr")),
       -1, {"hidden/ holds no pictures"}},
      {"--interval 0", kit + " folder " + Quote(P("Pictures")) + " --interval 0" + engine, -1,
       {"--interval takes a whole number of seconds from 1 to 1000"}},
      {"--effects 200", kit + " folder " + Quote(P("Pictures")) + " --effects 200" + engine, -1,
       {"from 1 to 172"}},
      // The photo options: values that may be left out, and the keys they write.
      {"the photo options",
       kit + " folder " + Quote(P("Pictures")) + " --captions date --pan-zoom --fill blur" + engine + " -o " +
           Quote(P("photo.scr")) + " && " + kit + " inspect " + Quote(P("photo.scr")),
       0, {"CaptionFormat", "%date%", "PanZoomAmount", "15", "BackgroundFill"}},
      {"--pan-zoom 51", kit + " folder " + Quote(P("Pictures")) + " --pan-zoom 51" + engine, -1,
       {"--pan-zoom takes a whole number of percent from 0 to 50"}},
      {"--fill red", kit + " folder " + Quote(P("Pictures")) + " --fill red" + engine, -1, {"--fill takes blur"}},
      {"an unknown option", kit + " folder " + Quote(P("Pictures")) + " --colour red" + engine, -1,
       {"unexpected argument '--colour'", "saverkit folder --help"}},
      // install and uninstall, with a saver named relative to the current folder
      {"--install with a relative -o",
       "-C " + Quote(dir_.string()) + " HOME=" + Quote(P("home")) + " " + kit + " folder Pictures --name Rel" + engine +
           " -o Rel.scr --install",
       0, {"installed: Rel"},
       [&] {
         // The entry in .xscreensaver is checked only where the xscreensaver program is found on
         // the PATH. The saver was given as the relative "Rel.scr", but the entry must hold its
         // full path, since it is used from other folders.
         if (system("command -v xscreensaver >/dev/null") == 0) {
           EXPECT_NE(ReadAll(P("home/.xscreensaver")).find(P("Rel.scr") + " --root"), std::string::npos);
         }
       }},
      {"uninstall by a relative path",
       "-C " + Quote(dir_.string()) + " HOME=" + Quote(P("home")) + " " + kit + " uninstall Rel.scr", 0,
       {"no longer listed (the file, outside the saver folder, was left)"},
       [&] {
         // Uninstalling by the relative name has to find the entry that was stored with the full
         // path. The saver itself must survive, because it lies outside the saver folder.
         EXPECT_EQ(ReadAll(P("home/.xscreensaver")).find("Rel.scr"), std::string::npos);
         EXPECT_TRUE(fs::exists(P("Rel.scr")));
       }},
      // the engine by name on the PATH, and by default
      {"build --engine imagesaver",
       pathWithEngine + kit + " build --engine imagesaver --data " + Quote(P("Styles.002")) + " --raw " + Quote(pic) +
           " -o " + Quote(P("styles.scr")),
       0, {"useeffects ends in \"69\" without a comma", "[effects] \"pic.bmp\" ends in \"4\"", "1 items"}},
      {"build --strict refuses a dropped number",
       kit + " build --data " + Quote(P("Styles.002")) + " --raw " + Quote(pic) + " --strict -o " + Quote(P("s2.scr")),
       -1, {"refused (--strict): 2 warning(s)"}, [&] { EXPECT_FALSE(fs::exists(P("s2.scr"))); }},
      {"inspect the per-picture entries", kit + " inspect " + Quote(P("styles.scr")), 0,
       {"[captions] (2)\n  pic.bmp = Harbour\n  nope.bmp = x   <- matches no picture",
        "[intervals] (1)\n  pic.bmp = 4\n", "[effects] (2)\n  pic.bmp = 3,4\n  gone.bmp = 5,   <- matches no picture",
        "useeffects ends in \"69\"", "warnings (4)"}},
      {"inspect --json", kit + " inspect " + Quote(P("styles.scr")) + " --json", 0,
       {"\"captions\": [{\"picture\": \"pic.bmp\", \"value\": \"Harbour\", \"matched\": true}, "
        "{\"picture\": \"nope.bmp\", \"value\": \"x\", \"matched\": false}]",
        "\"intervals\": [{\"picture\": \"pic.bmp\", \"value\": \"4\", \"matched\": true}]"}},
      {"inspect a picture", kit + " inspect " + Quote(photo), 1, {"is not a saver"}},
      // every command explains its options
      {"folder --help", kit + " folder --help", 0,
       {"--interval SECONDS", "1 to 1000 seconds", "keeps its shape in every mode\n", "but fullscreen", "squashing",
        "--install", "saverkit uninstall"}},
      {"uninstall --help", kit + " uninstall --help", 0, {"usage: saverkit uninstall NAME|SAVER", "NAME "}},
      // the engine's own switches
      {"engine --help", std::string(ENGINE_EXE) + " --help", 0, {"/s ", "/p WINDOW", "--root", "uninstall"}},
      {"saver -h", Quote(P("styles.scr")) + " -h", 0, {"/c "}},
      {"engine --version", std::string(ENGINE_EXE) + " --version", 0, {"imagesaver "}},
  };
  // Works like the loop of the test above, with the display variables removed for each command.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // No display: a command that started a show would fail, not hang
    // (commands starting "-C DIR" run in that folder).
    Result r = RunCommand("env -u DISPLAY -u WAYLAND_DISPLAY " + c.command);
    if (c.code < 0) EXPECT_NE(r.code, 0) << r.out;
    else EXPECT_EQ(r.code, c.code) << r.out.substr(0, 2000);
    for (const std::string& e : c.expected) EXPECT_NE(r.out.find(e), std::string::npos) << e << "\n" << r.out.substr(0, 3000);
    c.after();
  }
}

// Every command's --help explains each option of its usage line.
TEST_F(SaverkitTest, EveryCommandExplainsItsOptions) {
  Result list = RunCommand(std::string(SAVERKIT_EXE) + " --help");
  ASSERT_EQ(list.code, 0);
  // The commands are listed by hand, so a new one is covered only once its name is added here.
  for (const char* command : {"build", "compose", "extract", "feed", "folder", "gallery", "inspect", "render", "uninstall"}) {
    SCOPED_TRACE(command);
    Result r = RunCommand(std::string(SAVERKIT_EXE) + " " + command + " --help");
    ASSERT_EQ(r.code, 0) << r.out;
    // The first line is taken as the usage and everything after it as the explanation. The output
    // must contain a line break, since substr throws when it is given npos as its start.
    const std::string usage = r.out.substr(0, r.out.find('\n'));
    const std::string help = r.out.substr(r.out.find('\n'));
    EXPECT_GT(help.size(), 40u) << "no explanation below the usage line";
    // Steps through the usage line from one "--" to the next. In "[--engine FILE]" the option ends
    // at the space, in "[--strict]" at the bracket. For an option at the very end of the line, end
    // is npos and substr simply takes the rest.
    for (std::size_t at = usage.find("--"); at != std::string::npos; at = usage.find("--", at + 2)) {
      std::size_t end = usage.find_first_of(" ]|", at);
      const std::string option = usage.substr(at, end - at);
      EXPECT_NE(help.find(option), std::string::npos) << option << " is not explained:\n" << r.out;
    }
  }
}

}  // namespace
