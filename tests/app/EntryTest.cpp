#include "app/CreatedImageSaver.h"
#include "package/SaverFixture.h"
#include "platform/NamedMutex.h"
#include "settings/SaverSettings.h"

namespace {

class EntryTest : public SaverFixture {
 protected:
  void SetUp() override {
    SaverFixture::SetUp();
    settings::SaverSettings = settings::TSaverSetting{};
  }
};

TEST_F(EntryTest, TheModeComesFromTheSecondCharacterOfTheFirstArgument) {
  struct Case {
    std::vector<std::string> args;
    int mode;
    platform::WindowId parent;
  } cases[] = {
      {{}, 1, 0},
      {{"/p"}, 1, 0},
      {{"/a"}, 1, 0},
      {{"/c:4711"}, 2, 0},
      {{"-C"}, 2, 0},
      {{"/c", "99"}, 2, 0},
      {{"/s"}, 3, 0},
      {{"-S"}, 3, 0},
      {{"/x"}, 3, 0},
      {{"xs"}, 3, 0},
      {{"/p", "4711"}, 4, 4711},
      {{"/P", "abc"}, 4, 0},
      {{"/p", "4711", "extra"}, 4, 4711},
      {{"/a", "4711"}, 5, 4711},
      {{"/a", "abc"}, 5, 0},
      {{"/a", "-1"}, 5, 0xFFFFFFFFu},
      {{"path", "C:\\Setup\\"}, 5, 0},  // "A" after the dropped "p"
      {{"/"}, 1, 0},
  };
  for (const Case& c : cases) {
    app::ParseCommandLine("C:\\Savers\\Holiday.scr", c.args);
    std::string label = c.args.empty() ? "(none)" : c.args[0];
    EXPECT_EQ(app::SaverMode, c.mode) << label;
    EXPECT_EQ(app::ParentWindow, c.parent) << label;
  }
}

TEST_F(EntryTest, TheKindComesFromTheWholeProgramPath) {
  struct Case {
    const char* path;
    int kind;
  } cases[] = {
      {"C:\\Savers\\Holiday.scr", 0},          {"C:\\Web Pages\\Holiday.scr", 3},
      {"C:\\Savers\\Flash Video.scr", 1},      {"/home/u/VIDEO/x.scr", 2},
      {"C:\\Savers\\WebFLASH.scr", 1},
  };
  for (const Case& c : cases) {
    app::ParseCommandLine(c.path, {"/s"});
    EXPECT_EQ(app::SaverKind, c.kind) << c.path;
  }
}

TEST_F(EntryTest, ARunPreparesLoadsDispatchesAndCleansUp) {
  std::string saver = MakeSaver("s/Holiday.scr", "Holiday.002", "[Set]\r\nScrName=Entry\r\n[Pictures]\r\na.jpg=1\r\n",
                                {{"a.jpg", "A"}});
  Paths().SetProgramPath(saver);
  std::vector<std::string> calls;
  app::EntryHooks hooks;
  hooks.runInstallCommand = [&](const std::vector<std::string>&) {
    calls.push_back("install");
    return false;
  };
  hooks.dispatchMode = [&](int mode, platform::WindowId parent, platform::WindowId) {
    calls.push_back("dispatch " + std::to_string(mode) + " " + std::to_string(parent));
    EXPECT_TRUE(package::IsPackaged);
    EXPECT_EQ(settings::SaverSettings.ScrName, "Entry");
    std::string item = "a.jpg";
    EXPECT_TRUE(package::ResolveMediaItem(item));  // extracted into the working folder
    EXPECT_TRUE(util::FileExists(item));
    return 7;
  };
  EXPECT_EQ(app::RunImageSaver({"/p", "12"}, hooks), 7);
  EXPECT_EQ(calls, (std::vector<std::string>{"install", "dispatch 4 12"}));
  // Every file the run placed in the working folder is gone, the folders stay.
  EXPECT_FALSE(util::FileExists(package::WorkDir + "a.jpg"));
  EXPECT_FALSE(util::FileExists(package::WorkDir + "Holiday.002"));
  EXPECT_TRUE(util::DirectoryExists(package::WorkDir + "tmp"));
}

TEST_F(EntryTest, ASecondCopyAndAnInstallCommandEndBeforeTheSettings) {
  Paths().SetProgramPath(MakeSaver("s/Holiday.scr", "Holiday.002", "[Set]\r\nScrName=Entry\r\n", {}));
  bool dispatched = false;
  app::EntryHooks hooks;
  hooks.dispatchMode = [&](int, platform::WindowId, platform::WindowId) {
    dispatched = true;
    return 0;
  };
  {
    bool exists = false;
    auto running = platform::Service<platform::NamedMutex>::Get().Create(app::kInstanceMutexName, exists);
    Write("temp/Sevrin/left.txt", "x");
    EXPECT_EQ(app::RunImageSaver({"/s"}, hooks), 0);
    EXPECT_FALSE(dispatched);
    EXPECT_FALSE(package::IsPackaged);
    EXPECT_EQ(settings::SaverSettings.ScrName, "Screensaver Setting");
    EXPECT_FALSE(util::FileExists(At("temp/Sevrin/left.txt")));  // cleaned even so
  }
  hooks.runInstallCommand = [](const std::vector<std::string>& args) { return !args.empty() && args[0] == "path"; };
  EXPECT_EQ(app::RunImageSaver({"path", "C:\\Setup\\", "Holiday.002"}, hooks), 0);
  EXPECT_FALSE(dispatched);
  EXPECT_EQ(app::RunImageSaver({"/s"}, hooks), 0);
  EXPECT_TRUE(dispatched);
}

}  // namespace
