/*
 * Checks how the paths of a run are worked out: the working folders, the saver's name, its data
 * file and its install folder, along with the file and registry helpers around them.
 * PrepareWorkingFolders comes first, as it fills WorkDir and AppDataDir, and ResolvePaths then
 * builds on these and on the program path. Folders and registry belong to the headless platform,
 * and the tests fill them. Many checks build on what earlier lines of the same test left behind,
 * so the order of the steps matters.
 */
#include <filesystem>

#include "package/SaverFixture.h"
#include "platform/Registry.h"
#include "platform/headless/HeadlessFoundation.h"
#include "util/Files.h"

using platform::RegistryRoot;

namespace {

class WorkingFoldersTest : public SaverFixture {
 protected:
  // The empty value name stands for the key's default value, and the last argument of OpenKey lets
  // it create a key that is not there yet.
  void SetKeyDefault(const std::string& path, const std::string& value) {
    platform::Service<platform::Registry>::Get().OpenKey(RegistryRoot::CurrentUser, path, true)->WriteString("", value);
  }
};

TEST_F(WorkingFoldersTest, PrepareCreatesTheFoldersAndCleanEmptiesThem) {
  package::PrepareWorkingFolders();
  EXPECT_EQ(package::WorkDir, At("temp/Sevrin/"));
  EXPECT_EQ(package::AppDataDir, At("appdata/Sevrin/"));
  EXPECT_EQ(package::SystemDir, At("system/"));
  EXPECT_TRUE(util::DirectoryExists(package::WorkDir + "tmp"));
  EXPECT_TRUE(util::DirectoryExists(package::AppDataDir));

  std::filesystem::create_directories(package::WorkDir + "build/deeper");
  for (const char* f : {"a.jpg", "a.jpg~", "tmp/x", "build/y", "build/deeper/keep"}) Write("temp/Sevrin/" + std::string(f), "1");
  // Windows refuses to delete a read-only file, so the cleaning has to cope with the flag; on
  // Linux the folder's permissions decide instead.
  std::filesystem::permissions(package::WorkDir + "a.jpg", std::filesystem::perms::owner_read);  // read-only
  package::CleanWorkingFolders();
  for (const char* f : {"a.jpg", "a.jpg~", "tmp/x", "build/y"}) EXPECT_FALSE(util::FileExists(package::WorkDir + f)) << f;
  EXPECT_TRUE(util::FileExists(package::WorkDir + "build/deeper/keep"));  // only the named folders
  for (const char* d : {"", "tmp", "build"}) EXPECT_TRUE(util::DirectoryExists(package::WorkDir + d)) << d;
}

TEST_F(WorkingFoldersTest, SaverNameComesFromTheLongNameOfTheProgram) {
  // A display name, where one is given, replaces the file name as the source of the saver name,
  // which is how a short name like HOLIDA~1.SCR becomes readable. Repeated .scr endings all go, so
  // a.scr.scr gives a.
  struct Case {
    const char* program;
    const char* display;
    const char* name;
  } cases[] = {
      {"bin/Holiday.scr", nullptr, "Holiday"},
      {"bin/HOLIDA~1.SCR", "Holiday Pictures.scr", "Holiday Pictures"},
      {"bin/a.scr.scr", nullptr, "a"},
      {"bin/Holiday", nullptr, "Holiday"},
  };
  for (const Case& c : cases) {
    std::string program = Write(c.program, "E");
    if (c.display)
      dynamic_cast<platform::headless::RecordedDisplayNames&>(platform::Service<platform::ShellDisplayName>::Get())
          .Set(program, c.display);
    Paths().SetProgramPath(program);
    package::PrepareWorkingFolders();
    package::ResolvePaths();
    EXPECT_EQ(package::SaverName, c.name) << c.program;
    EXPECT_EQ(package::ExeDir, At("bin/"));
    EXPECT_EQ(package::TempImagePath, package::AppDataDir + "tempimagefile");
  }
}

TEST_F(WorkingFoldersTest, AnUnpackagedDataFileIsBesideTheProgramElseInAppData) {
  Paths().SetProgramPath(Write("bin/Holiday.scr", "E"));
  package::PrepareWorkingFolders();
  package::ResolvePaths();
  EXPECT_EQ(package::DataFilePath, package::AppDataDir + "Holiday.002");
  // Until now neither place held the file, and still a path in AppDataDir came back: DataFilePath
  // can name a file that does not exist.
  Write("bin/Holiday.002", "[Set]");
  package::ResolvePaths();
  EXPECT_EQ(package::DataFilePath, At("bin/Holiday.002"));
}

TEST_F(WorkingFoldersTest, InstallDirFollowsLogThenRegistryThenProgramFiles) {
  std::string program = Write("bin/Holiday.scr", "E");
  Paths().SetProgramPath(program);
  package::PrepareWorkingFolders();
  const std::string log = package::AppDataDir + "log.ini";
  // Each step below adds a source that ranks higher while the lower ones stay in place, so a
  // changed result proves the ranking. Moving a step would make its check mean something else.
  auto resolve = [] {
    package::ResolvePaths();
    return package::InstallDir;
  };

  // Nothing anywhere: the program's own folder.
  EXPECT_EQ(resolve(), At("bin/"));

  // A probed Program Files folder.
  std::filesystem::create_directories(At("programfiles/sevrin/Screensaver/"));
  EXPECT_EQ(resolve(), At("programfiles/sevrin/Screensaver/"));
  std::filesystem::create_directories(At("programfiles/Screensavers/Holiday/Sample"));
  EXPECT_EQ(resolve(), At("programfiles/Screensavers/Holiday/Sample/"));

  // A registry key whose default value is empty gives "/" and so still probes.
  SetKeyDefault("\\Software\\Brenvaltek\\Holiday", "");
  EXPECT_EQ(resolve(), At("programfiles/Screensavers/Holiday/Sample/"));
  // The DovraPro key is asked only when the saver's own key does not open.
  SetKeyDefault("\\Software\\Brenvaltek\\DovraPro", At("dovra"));
  EXPECT_EQ(resolve(), At("programfiles/Screensavers/Holiday/Sample/"));
  // The folder fromreg is never created: a registry value is taken without looking on disk, and
  // only gets its closing delimiter.
  SetKeyDefault("\\Software\\Brenvaltek\\Holiday", At("fromreg"));
  EXPECT_EQ(resolve(), At("fromreg/"));

  // An existing folder in log.ini wins, by program path before saver name.
  std::filesystem::create_directories(At("bysaver"));
  std::filesystem::create_directories(At("bypath"));
  package::WriteIniString(log, "install", "Holiday", At("bysaver/"));
  EXPECT_EQ(resolve(), At("bysaver/"));
  package::WriteIniString(log, "install", program, At("bypath/"));
  EXPECT_EQ(resolve(), At("bypath/"));
  // A log entry naming a folder that is gone is replaced by the registry.
  package::WriteIniString(log, "install", program, At("gone/"));
  // The entry under the saver name still points to the existing bysaver folder, but it is not
  // tried once an entry for the program path was found.
  EXPECT_EQ(resolve(), At("fromreg/"));
}

TEST_F(WorkingFoldersTest, AStaleLogEntryStaysWhenNoKeyOpens) {
  std::string program = Write("bin/Holiday.scr", "E");
  Paths().SetProgramPath(program);
  package::PrepareWorkingFolders();
  package::WriteIniString(package::AppDataDir + "log.ini", "install", program, At("gone/"));
  package::ResolvePaths();
  // With no key to replace it, the dead entry is kept, so InstallDir may name a folder that does
  // not exist.
  EXPECT_EQ(package::InstallDir, At("gone/"));
}

TEST_F(WorkingFoldersTest, ShellFoldersByIndex) {
  EXPECT_EQ(package::GetShellFolder(0), At("appdata/"));
  EXPECT_EQ(package::GetShellFolder(19), At("programfiles/"));
  EXPECT_EQ(package::GetShellFolder(7), "");  // not known to this platform
  EXPECT_EQ(package::GetShellFolder(30), "");
  // This must come after the checks above: index 30 gave an empty string only while the key had no
  // default value. A negative index stays empty even now.
  SetKeyDefault("\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders", "/default");
  EXPECT_EQ(package::GetShellFolder(30), std::string("/default") + util::PathDelim);  // delimiter added
  EXPECT_EQ(package::GetShellFolder(-1), "");
}

TEST_F(WorkingFoldersTest, HelpersOfTheFolderTable) {
  EXPECT_EQ(package::FileNameWithoutExt("C:\\x\\Holiday.scr"), "Holiday");
  EXPECT_EQ(package::FileNameWithoutExt("C:\\x\\Holiday"), "Holiday");
  EXPECT_EQ(package::FileNameWithoutExt("a.scr.scr"), "a");

  for (const char* f : {"list/a.jpg", "list/b.tar.gz", "list/noext", "list/.hidden"}) Write(f, "1");
  std::filesystem::create_directories(At("list/sub.dir"));
  // The old element has to disappear, since ListFiles replaces the list rather than adding to it.
  // The folder is passed without its closing delimiter here and with it in the later calls.
  std::vector<std::string> files = {"stale"};
  package::ListFiles(At("list"), "*.*", true, files);
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{".hidden", "a.jpg", "b.tar.gz", "noext"}));
  package::ListFiles(At("list/"), "*.*", false, files);
  std::sort(files.begin(), files.end());
  // Only the last extension is cut, so b.tar.gz becomes b.tar, and .hidden, which is all
  // extension, becomes an empty name. The folder sub.dir is never listed.
  EXPECT_EQ(files, (std::vector<std::string>{"", "a", "b.tar", "noext"}));
  package::ListFiles(At("list/"), "*.JPG", true, files);
  EXPECT_EQ(files, (std::vector<std::string>{"a.jpg"}));

  std::string keep = Write("keep.txt", "old");
  package::SaveStringToFile("", keep);
  // Saving an empty text leaves the file alone, so this call cannot be used to empty one.
  EXPECT_EQ(Read(keep), "old");
  package::SaveStringToFile(std::string("a\0b\r\n", 5), keep);
  EXPECT_EQ(Read(keep), std::string("a\0b\r\n", 5));

  EXPECT_EQ(package::ReadRegistryString(RegistryRoot::CurrentUser, "\\No\\Such", "x"), "");
  auto key = platform::Service<platform::Registry>::Get().OpenKey(RegistryRoot::CurrentUser, "\\K", true);
  key->WriteInteger("Number", 5);
  // A value of another type reads like a missing one; the caller cannot tell the two apart.
  EXPECT_EQ(package::ReadRegistryString(RegistryRoot::CurrentUser, "\\K", "Number"), "");  // not text
}

TEST_F(WorkingFoldersTest, DecoderLibraryGoesIntoTheWorkingFolderOnly) {
  // Zipped: unpacked into the working folder, never the system folder (the
  // archive could hold any file).
  std::string saver = MakeSaver("s/Holiday.scr", "Holiday.002", "[Set]\r\n", {{"MPEGDLL.DLL", "DLLBYTES", false}});
  StartAs(saver);
  package::SaverDataFile().LoadFromFile(package::DataFilePath);
  package::ExtractDecoderLibrary();
  EXPECT_EQ(Read(package::WorkDir + "MPEGDLL.DLL"), "DLLBYTES");
  EXPECT_FALSE(util::FileExists(package::SystemDir + "MPEGDLL.DLL"));

  package::ResetSaverState();
  std::string raw = MakeSaver("s/Raw.scr", "Raw.002", "[Set]\r\n", {{"MPEGDLL.DLL", "RAWDLL", true}});
  StartAs(raw);
  util::DeleteFileQuiet(package::WorkDir + "MPEGDLL.DLL");
  package::SaverDataFile().LoadFromFile(package::DataFilePath);
  package::ExtractDecoderLibrary();
  EXPECT_EQ(Read(package::WorkDir + "MPEGDLL.DLL"), "RAWDLL");
  EXPECT_FALSE(util::FileExists(package::SystemDir + "MPEGDLL.DLL"));

  // A library in the system folder (on Linux a per-user folder anyone
  // could drop one into) changes nothing: the saver's own copy is extracted.
  package::ResetSaverState();
  StartAs(raw);
  // The earlier run left a copy with the same bytes as expected below, so without this the last
  // check would pass even if nothing were extracted.
  util::DeleteFileQuiet(package::WorkDir + "MPEGDLL.DLL");
  package::SaverDataFile().LoadFromFile(package::DataFilePath);
  util::ForceDirectories(package::SystemDir);
  ASSERT_TRUE(util::WriteFileBytes(package::SystemDir + "MPEGDLL.DLL", "SYSTEM"));
  package::ExtractDecoderLibrary();
  EXPECT_EQ(Read(package::WorkDir + "MPEGDLL.DLL"), "RAWDLL");
}

}  // namespace
