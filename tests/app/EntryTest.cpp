/*
 * Drives the program's start: command lines and program paths go into the parsers, and whole runs
 * go through app::RunImageSaver with hooks in place of the install command and the dispatcher. The
 * dispatch hook runs in the middle of a run, so it can check state that the clean-up removes
 * afterwards. Results are left in globals of app, package and settings that outlive a test, which
 * is why tests set the program path before a run and clear a host window at their end. A run asks
 * the install hook before it dispatches, and it reaches the dispatcher only when that hook returns
 * false and neither a second copy nor an end request stops it.
 */
#include "app/CreatedImageSaver.h"
#include "package/SaverFixture.h"
#include "platform/NamedMutex.h"
#include "platform/headless/HeadlessEventLoop.h"
#include "settings/SaverSettings.h"

namespace {

class EntryTest : public SaverFixture {
 protected:
  // The settings are one global object, so a ScrName of "Entry" loaded by an earlier test would
  // otherwise still be there when a test expects the default name.
  void SetUp() override {
    SaverFixture::SetUp();
    settings::SaverSettings = settings::TSaverSetting{};
  }
};

// The first character is ignored and the second is compared without regard to case: C gives 2, P
// gives 4, A gives 5, and other characters give 3. P and A need a second argument and fall back to
// mode 1 without one, as an empty command line or a lone "/" does. The second argument is read as
// the parent window: "abc" gives 0, and "-1" wraps to the 32-bit value 0xFFFFFFFF.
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

// The folders count as much as the file name, and case does not matter. When several words occur,
// "Flash" wins: "Flash Video" gives 1 although "VIDEO" alone gives 2, and "WebFLASH" gives 1
// although "Web" alone gives 3.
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
  // Both hooks append here, so the one comparison at the end proves their order, that each ran
  // once, and which mode and parent arrived.
  std::vector<std::string> calls;
  app::EntryHooks hooks;
  // Returning false means that the arguments were no install command, and the run goes on.
  hooks.runInstallCommand = [&](const std::vector<std::string>&) {
    calls.push_back("install");
    return false;
  };
  hooks.dispatchMode = [&](int mode, platform::WindowId parent, platform::WindowId) {
    calls.push_back("dispatch " + std::to_string(mode) + " " + std::to_string(parent));
    EXPECT_TRUE(package::IsPackaged);
    EXPECT_EQ(settings::SaverSettings.ScrName, "Entry");
    // ResolveMediaItem replaces the name with the path of the extracted file, so the existence
    // check below looks at that path and not at "a.jpg".
    std::string item = "a.jpg";
    EXPECT_TRUE(package::ResolveMediaItem(item));  // extracted into the working folder
    EXPECT_TRUE(util::FileExists(item));
    // An unusual result, so that the check below shows the dispatcher's value coming back as the
    // result of the run.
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
    // The instance name stays taken for as long as this handle lives. The block ends its life, and
    // without that the last run below would also count as a second copy.
    auto running = platform::Service<platform::NamedMutex>::Get().Create(app::kInstanceMutexName, exists);
    Write("temp/Sevrin/left.txt", "x");
    EXPECT_EQ(app::RunImageSaver({"/s"}, hooks), 0);
    EXPECT_FALSE(dispatched);
    EXPECT_FALSE(package::IsPackaged);
    // Still the default and not "Entry": the second copy ended before it read its data file.
    EXPECT_EQ(settings::SaverSettings.ScrName, "Screensaver Setting");
    // The running copy's files stay whole: the folder is not this copy's.
    EXPECT_EQ(Read(At("temp/Sevrin/left.txt")), "x");
  }
  // Both runs from here on return 0, so only the dispatched flag tells a handled install command
  // from a show that was played.
  hooks.runInstallCommand = [](const std::vector<std::string>& args) { return !args.empty() && args[0] == "path"; };
  EXPECT_EQ(app::RunImageSaver({"path", "C:\\Setup\\", "Holiday.002"}, hooks), 0);
  EXPECT_FALSE(dispatched);
  EXPECT_EQ(app::RunImageSaver({"/s"}, hooks), 0);
  EXPECT_TRUE(dispatched);
}

// The root flag takes the window from the variable, while the window-id flag brings its own. The
// window counts as a preview only when the id given by the flag equals the variable as a number:
// "0X1F" and "0x1f" are both 31 and match, but 0x1F against 0x20 does not. An id must be a number
// to its last character, so "12z" gives 0, and a bad or absent id leaves an earlier root flag in
// force.
TEST_F(EntryTest, XScreenSaverHandsItsWindowOverInEveryFormItsHacksTake) {
  struct Case {
    std::vector<std::string> args;
    std::string variable;  // XSCREENSAVER_WINDOW
    platform::WindowId host;
    bool preview;
  } cases[] = {
      {{"--root"}, "0x2A", 42, false},           // XScreenSaver's own window
      {{"-root"}, "42", 42, false},
      {{"--root"}, "", 0, false},                 // no window: the ordinary show
      {{"--window-id", "0x2a"}, "", 42, false},   // any program's window: the full show
      {{"-window-id", "4711"}, "", 4711, false},
      {{"--window-id", "0X1F"}, "0x1f", 31, true}, // the settings program's preview area
      {{"--window-id", "0x1F"}, "0x20", 31, false},
      {{"--window-id"}, "0x1F", 0, false},
      {{"--window-id", "abc"}, "", 0, false},
      {{"--window-id", "0x"}, "", 0, false},
      {{"--window-id", "12z"}, "", 0, false},
      {{"/s"}, "0x2A", 0, false},                 // the screensaver switches keep their meaning
      {{}, "0x2A", 0, false},
      // XScreenSaver 6's settings program: the list's command, then its pane
      {{"--root", "--window-id", "0x400BFA"}, "0x400BFA", 0x400BFA, true},
      {{"--root", "--window-id", "0x400BFA"}, "", 0x400BFA, false},
      {{"--window-id", "0x400BFA", "--root"}, "0x2A", 42, false},  // the last one wins
      {{"--window-id", "0x10", "--window-id", "0x20"}, "0x20", 32, true},
      {{"--interval", "8", "--root", "--captions"}, "0x2A", 42, false},  // among the hack's own flags
      {{"--captions", "--window-id=0x1F"}, "0x1F", 31, true},
      {{"-window-id=77"}, "", 77, false},
      {{"--root", "--window-id", "junk"}, "0x2A", 42, false},  // a bad id names nothing
      {{"--root", "--window-id"}, "0x2A", 42, false},
  };
  for (const Case& c : cases) {
    std::string label;
    for (const std::string& a : c.args) label += a + " ";
    label += "/ " + c.variable;
    app::ParseHostWindow(c.args, c.variable);
    EXPECT_EQ(app::HostWindow, c.host) << label;
    EXPECT_EQ(app::HostIsPreview, c.preview) << label;
  }
  // The largest 64-bit id is still read in full. One more digit gives 0, which stands for no
  // window, and not a number cut to 64 bits.
  EXPECT_EQ(app::ReadHostWindowId("0xFFFFFFFFFFFFFFFF"), 0xFFFFFFFFFFFFFFFFu);
  EXPECT_EQ(app::ReadHostWindowId("0x10000000000000000"), 0u);  // too large
  // Clears the host window, which would otherwise turn the runs of later tests into runs inside
  // window 32 or 42.
  app::ParseHostWindow({}, "");
}

TEST_F(EntryTest, CopiesInHostWindowsEachHaveTheirOwnInstanceAndWorkingFolder) {
  Paths().SetProgramPath(MakeSaver("s/Holiday.scr", "Holiday.002", "[Set]\r\nScrName=Entry\r\n[Pictures]\r\na.jpg=1\r\n",
                                   {{"a.jpg", "A"}}));
  const std::string temp = Paths().TempDir();
  std::vector<std::string> workDirs;
  app::EntryHooks hooks;
  hooks.dispatchMode = [&](int mode, platform::WindowId, platform::WindowId) {
    // A host window does not change the mode: the run is an ordinary show, mode 3.
    EXPECT_EQ(mode, 3);
    workDirs.push_back(package::WorkDir);
    std::string item = "a.jpg";
    EXPECT_TRUE(package::ResolveMediaItem(item));
    // rfind with start position 0 can match only at the very beginning, so this checks that the
    // path starts with the copy's own working folder.
    EXPECT_EQ(item.rfind(package::WorkDir, 0), 0u) << item;
    return 0;
  };
  {
    // One copy per monitor: the show's own instance and another window's
    // copy keep none of them from playing; a second copy for the same
    // window ends at once.
    bool exists = false;
    auto& mutexes = platform::Service<platform::NamedMutex>::Get();
    auto show = mutexes.Create(app::kInstanceMutexName, exists);
    // Window 43 is a neighbour of the 42 used below. Its name differs, so holding it must not stop
    // the run for 0x2A.
    auto other = mutexes.Create(app::InstanceMutexName(43), exists);
    EXPECT_EQ(app::RunImageSaver({"--window-id", "0x2A"}, hooks), 0);
    // Takes the name of window 42 after the first run has given it up. The next run writes the
    // same id in decimal and still meets this name, because the name is made from the number and
    // not from the text.
    auto same = mutexes.Create(app::InstanceMutexName(42), exists);
    // Sets the temp folder back to the starting one, so that the second run does not build its
    // folder below one made for the first.
    Paths().SetTempDir(temp);
    EXPECT_EQ(app::RunImageSaver({"--window-id", "42"}, hooks), 0);
  }
  // One entry for two runs: the second never reached the dispatcher. This has to be an ASSERT,
  // because the next line reads element 0.
  ASSERT_EQ(workDirs.size(), 1u);
  EXPECT_EQ(workDirs[0], temp + "window-42" + util::PathDelim + "Sevrin" + util::PathDelim);
  // The copy's folders go with it; the shared working folder is not touched.
  EXPECT_FALSE(util::DirectoryExists(temp + "window-42"));
  Paths().SetTempDir(temp);
  app::ParseHostWindow({}, "");
}

TEST_F(EntryTest, AnEndRequestedDuringTheStartUpEndsTheRunBeforeAnyWindow) {
  Paths().SetProgramPath(MakeSaver("s/Holiday.scr", "Holiday.002", "[Set]\r\nScrName=Entry\r\n", {}));
  bool dispatched = false;
  app::EntryHooks hooks;
  // The install hook serves as a moment inside the start-up. It asks for the end and then returns
  // false, so only the end request can keep the run from dispatching.
  hooks.runInstallCommand = [](const std::vector<std::string>&) {
    platform::headless::HeadlessEventLoop::Current().RequestEnd();  // a signal arrives
    return false;
  };
  hooks.dispatchMode = [&](int, platform::WindowId, platform::WindowId) {
    dispatched = true;
    return 0;
  };
  EXPECT_EQ(app::RunImageSaver({"/s"}, hooks), 0);
  EXPECT_FALSE(dispatched);
  EXPECT_FALSE(util::FileExists(package::WorkDir + "Holiday.002"));  // the extracted data file went
}

}  // namespace
