#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <random>

#include "util/Files.h"
#include "util/IniDocument.h"

namespace fs = std::filesystem;

namespace {

struct Result {
  int code;
  std::string out;
};

Result RunCommand(const std::string& command) {
  Result r{-1, ""};
  FILE* p = popen((command + " 2>&1").c_str(), "r");
  if (!p) return r;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  int status = pclose(p);
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

std::string Quote(const std::string& s) { return "'" + s + "'"; }

class SaverkitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("saverkit-test-" + std::to_string(getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "items");
    // Keep the user's registry and folders out of it.
    setenv("XDG_CONFIG_HOME", (dir_ / "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (dir_ / "data").c_str(), 1);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string P(const std::string& name) { return (dir_ / name).string(); }
  std::string Item(const std::string& name, const std::string& bytes) {
    util::WriteFileBytes(P("items/" + name), bytes);
    return P("items/" + name);
  }
  fs::path dir_;
};

TEST_F(SaverkitTest, BuildInspectExtractRoundTrip) {
  std::mt19937 rng(7);
  std::string data = "[Set]\r\nScrName=Round Trip\r\nImageSequence=0\r\nUnknown=kept\r\n[Pictures]\r\n";
  std::string raw;
  std::vector<std::pair<std::string, std::string>> files;
  for (int i = 0; i < 2000; ++i) {
    std::string name = "pic" + std::to_string(i) + (i % 500 == 3 ? "=eq" : "") + ".jpg";
    std::string bytes(size_t(20 + rng() % 200), '\0');
    for (char& c : bytes) c = char(rng());
    files.push_back({name, bytes});
    Item(name, bytes);
    raw += " " + Quote("items/" + name);  // relative: the command line stays short
    std::string key = name;
    if (key.find('=') != std::string::npos) key.replace(key.find('='), 1, "**");
    data += key + "=1\r\n";
  }
  files.push_back({"rss_template.htm", std::string(3000, 'h')});
  files.push_back({"read=me.txt", "readme text"});
  std::string zipped = " " + Quote(Item("rss_template.htm", files[2000].second)) + " " +
                       Quote(Item("read=me.txt", files[2001].second));
  data += "[feeds]\r\nNews=http://example.invalid/rss\r\n";
  util::WriteFileBytes(P("Round.002"), data);

  std::string saver = P("Round Trip.scr");
  Result build = RunCommand("cd " + Quote(dir_.string()) + " && " + SAVERKIT_EXE + " build --engine " + ENGINE_EXE + " --data " + Quote(P("Round.002")) +
                     " --raw" + raw + " --zip" + zipped + " -o " + Quote(saver));
  ASSERT_EQ(build.code, 0) << build.out;
  EXPECT_NE(build.out.find("2002 items"), std::string::npos) << build.out;
  // The engine image is unchanged at the start of the saver.
  std::string engine, built;
  util::ReadFileBytes(ENGINE_EXE, engine);
  util::ReadFileBytes(saver, built);
  EXPECT_EQ(built.compare(0, engine.size(), engine), 0);

  Result json = RunCommand(std::string(SAVERKIT_EXE) + " inspect " + Quote(saver) + " --json");
  ASSERT_EQ(json.code, 0) << json.out;
  const std::string& j = json.out;
  for (const char* expected :
       {"\"packaged\": true", "\"direct_play\": false", "\"data_file\": \"Round.002\"",
        "{\"key\": \"pic0.jpg\", \"start\": ", "{\"key\": \"pic3**eq.jpg\", \"start\": ", "\"raw\": false}",
        "\"ScrName\": \"Round Trip\"", "\"ImageSequence\": 0", "\"UseEffects\": [5, 6, 7, 8, 11,",
        "\"feeds\": [\"News\"]", "\"Music\": []"})
    EXPECT_NE(j.find(expected), std::string::npos) << expected;
  EXPECT_NE(j.find("\"Pictures\": [\"pic0.jpg\", \"pic1.jpg\""), std::string::npos);
  size_t keys = 0;
  for (size_t at = j.find("{\"key\""); at != std::string::npos; at = j.find("{\"key\"", at + 1)) ++keys;
  EXPECT_EQ(keys, 2002u);
  // Items lie back to back right after the engine.
  EXPECT_NE(j.find("{\"key\": \"pic0.jpg\", \"start\": " + std::to_string(engine.size()) + ", "), std::string::npos);

  Result text = RunCommand(std::string(SAVERKIT_EXE) + " inspect " + Quote(saver));
  ASSERT_EQ(text.code, 0) << text.out;
  EXPECT_NE(text.out.find("packaged:    yes"), std::string::npos) << text.out.substr(0, 300);

  Result extract = RunCommand(std::string(SAVERKIT_EXE) + " extract " + Quote(saver) + " " + Quote(P("out")));
  ASSERT_EQ(extract.code, 0) << extract.out.substr(0, 2000);
  for (const auto& [name, bytes] : files) {
    std::string got;
    ASSERT_TRUE(util::ReadFileBytes(P("out/" + name), got)) << name;
    ASSERT_EQ(got, bytes) << name;
  }
  size_t count = 0;
  for ([[maybe_unused]] auto& e : fs::directory_iterator(P("out"))) ++count;
  EXPECT_EQ(count, files.size());  // nothing else, no working copies
}

TEST_F(SaverkitTest, DirectPlayFollowsTheSaversName) {
  util::WriteFileBytes(P("Holiday.002"), "[Set]\r\n");
  ASSERT_EQ(RunCommand(std::string(SAVERKIT_EXE) + " build --engine " + ENGINE_EXE + " --data " + Quote(P("Holiday.002")) +
                " -o " + Quote(P("Holiday.EXE"))).code, 0);
  Result r = RunCommand(std::string(SAVERKIT_EXE) + " inspect " + Quote(P("Holiday.EXE")) + " --json");
  EXPECT_NE(r.out.find("\"direct_play\": true"), std::string::npos) << r.out.substr(0, 300);
  r = RunCommand(std::string(SAVERKIT_EXE) + " inspect " + ENGINE_EXE + " --json");
  EXPECT_NE(r.out.find("\"packaged\": false"), std::string::npos) << r.out.substr(0, 300);
  EXPECT_NE(r.out.find("\"items\": []"), std::string::npos);
}

TEST_F(SaverkitTest, BuildRefusesWhatTheEngineCouldNotReadBack) {
  util::WriteFileBytes(P("Holiday.002"), "[Set]\r\n");
  std::string noise(400000, '\0');
  std::mt19937 rng(1);
  for (char& c : noise) c = char(rng());
  std::string big = "[Set]\r\nBuild_ReadmeText=";
  for (unsigned char c : noise) big += char('!' + c % 90);
  util::WriteFileBytes(P("Big.002"), big + "\r\n");
  util::WriteFileBytes(P("Bad**Name.002"), "[Set]\r\n");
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
    EXPECT_FALSE(fs::exists(P("out.scr"))) << c.args;
  }
}

}  // namespace
