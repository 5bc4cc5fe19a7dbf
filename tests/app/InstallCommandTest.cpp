/*
 * Runs the install command against a temporary folder tree and reads back what it left: the data
 * file copied to AppDataDir, the entries in log.ini and the requests to the recorded process
 * service. A test first calls StartProgram, which sets the program path and prepares the folders,
 * because the command takes its log keys from that path and its target from AppDataDir. The later
 * tests put the same command into a whole run and check the password call.
 */
#include "app/InstallCommand.h"

#include "app/CreatedImageSaver.h"
#include "package/SaverFixture.h"
#include "platform/headless/HeadlessConfigDialog.h"
#include "util/Files.h"

namespace {

class InstallCommandTest : public SaverFixture {
 protected:
  void SetUp() override {
    SaverFixture::SetUp();
    setup_ = Root() + "Setup/";
    Write("Setup/Holiday.002", "[Set]\r\nScrName=Installed\r\n");
  }
  void StartProgram(const std::string& relative) {
    Paths().SetProgramPath(Root() + relative);
    package::PrepareWorkingFolders();
  }
  // The cast is to a reference, so it throws if the service is not the recording one, and no test
  // can go on with a real process service.
  static platform::headless::RecordedProcess& Process() {
    return dynamic_cast<platform::headless::RecordedProcess&>(platform::Service<platform::Process>::Get());
  }
  std::string Log(const std::string& key) {
    return package::ReadIniString(package::AppDataDir + "log.ini", "install", key, "<none>");
  }

  std::string setup_;
};

// The first word must be exactly "path" in lower case, with at least a folder and a file name
// after it. The screensaver is selected only with exactly four arguments, the last being "true" in
// lower case; "TRUE" or a fifth argument still installs but selects nothing.
TEST_F(InstallCommandTest, ArgumentsDecideWhatIsHandled) {
  const std::string F = "<folder>";
  struct Case {
    std::vector<std::string> args;
    bool handled, selects;
  };
  const Case cases[] = {
      {{"path", F, "Holiday.002"}, true, false},
      {{"path", F, "Holiday.002", "true"}, true, true},
      {{"path", F, "Holiday.002", "TRUE"}, true, false},
      {{"path", F, "Holiday.002", "true", "more"}, true, false},
      {{"path", F, "Holiday.002", "yes"}, true, false},
      {{"Path", F, "Holiday.002"}, false, false},
      {{"PATH", F, "Holiday.002", "true"}, false, false},
      {{"path", F}, false, false},
      {{"/c"}, false, false},
  };
  for (const Case& c : cases) {
    // Starts each case afresh. Cases that are not handled expect no log entry, no copied file and
    // no started process, and would otherwise find those of the cases before them.
    SetUp();
    std::vector<std::string> args = c.args;
    // The marker is replaced only now, because SetUp has just assigned setup_ again.
    for (auto& a : args)
      if (a == F) a = setup_;
    SCOPED_TRACE(args[0] + " " + std::to_string(args.size()) + (args.size() > 3 ? " " + args[3] : ""));
    StartProgram("bin/Holiday.scr");
    std::string program = Root() + "bin/Holiday.scr";
    EXPECT_EQ(app::RunInstallCommand(args), c.handled);
    // The folder is recorded twice, under the full program path and under the program's name
    // without its extension.
    EXPECT_EQ(Log(program), c.handled ? setup_ : "<none>");
    EXPECT_EQ(Log("Holiday"), c.handled ? setup_ : "<none>");
    EXPECT_EQ(Log("DovraPro"), "<none>");
    EXPECT_EQ(Read(package::AppDataDir + "Holiday.002"), c.handled ? "[Set]\r\nScrName=Installed\r\n" : "");
#ifdef _WIN32
    // On Windows the selection is a started command line; elsewhere it is a request to the process
    // service, and nothing is started.
    std::vector<std::string> expected;
    if (c.selects) expected.push_back(package::SystemDir + "rundll32.exe desk.cpl,InstallScreenSaver " + program);
    EXPECT_EQ(Process().started, expected);
#else
    EXPECT_EQ(Process().selected, c.selects ? std::vector<std::string>{program} : std::vector<std::string>{});
    EXPECT_TRUE(Process().started.empty());
#endif
  }
}

TEST_F(InstallCommandTest, CopyReplacesAnOldFileAndAMissingSourceSkipsIt) {
  StartProgram("bin/Holiday.scr");
  Write("appdata/Sevrin/Holiday.002", "old");
  // Makes sure that the old file was written to the folder the command copies to. Otherwise the
  // next check would pass without anything having been replaced.
  ASSERT_EQ(package::AppDataDir, util::NativePath(Root() + "appdata/Sevrin/"));
  EXPECT_TRUE(app::RunInstallCommand({"path", setup_, "Holiday.002"}));
  EXPECT_EQ(Read(package::AppDataDir + "Holiday.002"), "[Set]\r\nScrName=Installed\r\n");

  // Missing source: nothing copied, still handled and recorded.
  EXPECT_TRUE(app::RunInstallCommand({"path", Root() + "Elsewhere/", "Beach.002"}));
  EXPECT_FALSE(util::FileExists(package::AppDataDir + "Beach.002"));
  // The second install under the same name overwrites the folder recorded by the first.
  EXPECT_EQ(Log("Holiday"), Root() + "Elsewhere/");

  // A file name that climbs out of the folder still lands in AppDataDir.
  Write("Setup/sub/x.002", "X");
  // The source resolves to Setup/sub/x.002, which exists, so there is something to copy. Joined
  // unchanged to appdata/Sevrin/, the same name would give appdata/sub/x.002, where no file may
  // appear.
  EXPECT_TRUE(app::RunInstallCommand({"path", setup_ + "sub/", "../sub/x.002"}));
  EXPECT_FALSE(util::FileExists(Root() + "appdata/sub/x.002"));
}

// The extra entry depends on the program's folder and on its case: "Saver(Sevrin)" adds it,
// "saver(sevrin)" does not.
TEST_F(InstallCommandTest, SevrinSaverPathAlsoRecordsDovraPro) {
  for (const char* folder : {"Saver(Sevrin)/", "saver(sevrin)/"}) {
    SCOPED_TRACE(folder);
    SetUp();
    StartProgram(std::string(folder) + "Holiday.scr");
    EXPECT_TRUE(app::RunInstallCommand({"path", setup_, "Holiday.002"}));
    EXPECT_EQ(Log("DovraPro"), std::string(folder) == "Saver(Sevrin)/" ? setup_ : "<none>");
  }
}

TEST_F(InstallCommandTest, TheEntryEndsAfterAnInstallCommandBeforeAnythingElse) {
  Paths().SetProgramPath(Root() + "bin/Holiday.scr");
  bool dispatched = false;
  app::EntryHooks hooks;
  hooks.runInstallCommand = app::RunInstallCommand;
  hooks.dispatchMode = [&](int, platform::WindowId, platform::WindowId) {
    dispatched = true;
    return 0;
  };
  // The result is 0 here and in the run below, so the dispatched flag is what tells the two apart.
  EXPECT_EQ(app::RunImageSaver({"path", setup_, "Holiday.002", "true"}, hooks), 0);
  EXPECT_FALSE(dispatched);
  EXPECT_EQ(Log("Holiday"), setup_);

  // "Path" is no install command: the run goes on (as mode 5 without a window).
  EXPECT_EQ(app::RunImageSaver({"Path", setup_, "Holiday.002"}, hooks), 0);
  EXPECT_TRUE(dispatched);
  EXPECT_EQ(app::SaverMode, 5);
  EXPECT_EQ(app::ParentWindow, 0u);
}

TEST_F(InstallCommandTest, PasswordChangeGoesToTheSystemForTheParentWindow) {
  app::ParentWindow = 4711;
  EXPECT_EQ(app::ChangePassword(), -1);  // the headless system has no dialog
  EXPECT_EQ(Process().passwordWindows, std::vector<std::uint64_t>{4711});
  // The parent window is a global, so it is set back to none for the tests that follow.
  app::ParentWindow = 0;
}

}  // namespace
