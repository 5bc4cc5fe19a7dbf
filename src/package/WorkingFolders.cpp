#include "package/WorkingFolders.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>

#include "package/Package.h"
#include "platform/EventLoop.h"
#include "platform/IniProfile.h"
#include "platform/Paths.h"
#include "platform/Service.h"
#include "platform/ShellDisplayName.h"
#include "util/Files.h"
#include "util/Text.h"

namespace package {
namespace {
using platform::RegistryRoot;
using platform::Service;
constexpr char D = util::PathDelim;

std::string Folder(std::string_view name) { return std::string(name) + D; }

// Registry paths are Windows paths whatever the platform.
const char* const kBrenvaltek = "\\Software\\Brenvaltek\\";

const char* const kShellFolderNames[26] = {
    "AppData",   "Cache",      "Cookies",         "Desktop",        "Favorites",      "Favorites",  "History",
    "My Pictures", "NetHood",  "Personal",        "PrintHood",      "Fonts",          "Programs",   "Recent",
    "SentTo",    "Start Menu", "Startup",         "Templates",      "Personal",       "ProgramFilesDir",
    "CommonFilesDir", "ConfigPath", "DevicePath", "MediaPath",      "SystemRoot",     "WallPaperDir"};

// The default string value of a per-user key, or nothing when the key does
// not open.
std::optional<std::string> KeyDefaultValue(const std::string& path) {
  auto key = Service<platform::Registry>::Get().OpenKey(RegistryRoot::CurrentUser, path, false);
  if (!key) return std::nullopt;
  try {
    return key->ReadString("").value_or("");
  } catch (const std::exception&) {
    return std::string();
  }
}
}  // namespace

void PrepareWorkingFolders() {
  std::string temp = GetTempDir();
  WorkDir = temp.empty() ? std::string() : temp + Folder("Sevrin");
  SystemDir = GetSystemDir();
  AppDataDir = GetShellFolder(0) + Folder("Sevrin");
  if (!util::DirectoryExists(AppDataDir)) util::ForceDirectories(AppDataDir);
  if (!WorkDir.empty() && !util::DirectoryExists(WorkDir + "tmp")) util::ForceDirectories(WorkDir + "tmp");
}

void ResolvePaths() {
  std::string program = Service<platform::Paths>::Get().ProgramPath();
  ExeDir = GetExeDir();

  std::string named = program;
  if (util::ExtractFileName(program).find('~') != std::string::npos) named = GetShellDisplayName(program);
  SaverName = FileNameWithoutExt(named);

  if (!IsPackaged) {
    DataFilePath = util::FileExists(ExeDir + SaverName + ".002") ? ExeDir + SaverName + ".002"
                                                                  : AppDataDir + SaverName + ".002";
  }

  std::string log = AppDataDir + "log.ini";
  std::string install = ReadIniString(log, "install", program, "");
  if (install.empty()) install = ReadIniString(log, "install", SaverName, "");
  if (!util::DirectoryExists(install)) {
    if (auto v = KeyDefaultValue(kBrenvaltek + SaverName)) install = *v + D;
    else if (auto w = KeyDefaultValue(std::string(kBrenvaltek) + "DovraPro")) install = *w + D;
  }
  if (install.size() < 3) {
    std::string pf = GetShellFolder(19);
    const std::string candidates[] = {
        pf + "sevrin" + D + "Screensavers" + D + SaverName + D + "Sample" + D,
        pf + "Screensavers" + D + SaverName + D + "Sample" + D,
        pf + "sevrin" + D + "Screensaver Pro" + D,
        pf + "sevrin" + D + "Screensaver" + D,
    };
    install = ExeDir;
    if (!pf.empty()) {
      for (const std::string& c : candidates) {
        if (util::DirectoryExists(c)) {
          install = c;
          break;
        }
      }
    }
  }
  InstallDir = install;
  TempImagePath = AppDataDir + "tempimagefile";
}

namespace {

// The state of one extraction run by a worker thread.
struct ExtractionWorker {
  std::mutex mutex;
  std::condition_variable doneChanged;
  bool done = false;
  std::atomic<bool> stop{false};

  bool WaitDone(std::chrono::milliseconds atMost) {
    std::unique_lock<std::mutex> lock(mutex);
    return doneChanged.wait_for(lock, atMost, [this] { return done; });
  }
};

// The extraction the main thread is waiting for (main thread only).
std::shared_ptr<ExtractionWorker> gWaitingFor;

// A small item is copied before the first look at the messages, so a show
// of small items handles no message inside its picture loading; after it
// the messages are handled this often, which bounds how long a key or a
// signal waits for the copy to stop.
constexpr std::chrono::milliseconds kFirstLook{20};
constexpr std::chrono::milliseconds kLookEvery{5};

bool StopRequestedNow() { return ExtractionStopRequested && ExtractionStopRequested(); }

// Runs the job (exceptions: the item counts as missing).
void RunQuietly(const ExtractionJob& job, const std::function<bool()>& stop) {
  try {
    job(stop);
  } catch (const std::exception&) {
  }
}

void ExtractWhileHandlingMessages(const ExtractionJob& job, platform::EventLoop& loop) {
  auto worker = std::make_shared<ExtractionWorker>();
  worker->stop = StopRequestedNow();
  std::thread thread([job, worker] {
    RunQuietly(job, [&worker] { return worker->stop.load(); });
    {
      std::lock_guard<std::mutex> lock(worker->mutex);
      worker->done = true;
    }
    worker->doneChanged.notify_all();
  });
  gWaitingFor = worker;
  // However the wait ends (a handler may throw), the copy is stopped and
  // its thread joined before the item's state is looked at.
  struct Joined {
    std::thread& thread;
    ExtractionWorker& worker;
    ~Joined() {
      worker.stop = true;  // no matter once the copy is done
      thread.join();
      gWaitingFor.reset();
    }
  } joined{thread, *worker};
  if (worker->WaitDone(kFirstLook)) return;
  do {
    loop.ProcessMessages();
    if (StopRequestedNow()) worker->stop = true;
  } while (!worker->WaitDone(kLookEvery));
}

void Extract(const std::string& itemKey, const std::string& path) {
  ExtractionJob job;
  try {
    job = PrepareItemExtraction(itemKey, path, "");
  } catch (const std::exception&) {
    return;
  }
  // A run that is ending extracts nothing more.
  if (!job || StopRequestedNow()) return;
  if (Service<platform::EventLoop>::Installed() && Service<platform::EventLoop>::Get().IsMainThread()) {
    if (gWaitingFor) {
      // Asked for from a handler run while another extraction is waited
      // for: the two share the program file's stream, so this one follows
      // when that one is done, without handling further messages.
      while (!gWaitingFor->WaitDone(kLookEvery)) {
        if (StopRequestedNow()) gWaitingFor->stop = true;
      }
      if (util::FileExists(path)) return;  // that one was this item
      RunQuietly(job, ExtractionStopRequested);
      return;
    }
    ExtractWhileHandlingMessages(job, Service<platform::EventLoop>::Get());
    return;
  }
  RunQuietly(job, ExtractionStopRequested);
}

}  // namespace

bool ExtractionWaiting() { return gWaitingFor != nullptr; }

bool ExtractPackagedItem(std::string& path, const std::string& itemKey) {
  if (util::FileExists(path)) return true;
  std::string name = util::ExtractFileName(path);
  // Only a plain file name may be placed into the working folder.
  if (WorkDir.empty() || !util::IsPlainFileName(name)) return false;
  path = WorkDir + name;
  if (!util::FileExists(path)) Extract(itemKey, path);
  if (util::FileExists(path)) util::ResetFileAttributes(path);
  return util::FileExists(path);
}

void ExtractDecoderLibrary() {
  // Only into the private working folder, from where the player loads it by
  // its full path: a saver never writes into the system folder, and a
  // zipped item (which may hold any file) is unpacked only into WorkDir.
  if (WorkDir.empty() || util::FileExists(WorkDir + "MPEGDLL.DLL")) return;
  ExtractItem("MPEGDLL.DLL", WorkDir + "MPEGDLL.DLL", WorkDir);
}

std::string DecoderLibraryFolder() {
  // The saver's own copy, extracted into the private working folder.
  if (IsPackaged && !WorkDir.empty() && util::FileExists(WorkDir + "MPEGDLL.DLL")) return WorkDir;
  // Else the one the engine was installed with; nothing from the program's
  // folder, a per-user folder or the loader's search path.
  return Service<platform::Paths>::Get().EngineLibraryDir();
}

void CleanWorkingFolders() {
  if (WorkDir.empty()) return;
  DeleteFolderFiles(WorkDir);
  DeleteFolderFiles(WorkDir + Folder("tmp"));
  DeleteFolderFiles(WorkDir + Folder("build"));
}

void DeleteFolderFiles(const std::string& folder) {
  if (!util::DirectoryExists(folder)) return;
  std::vector<std::string> files;
  ListFiles(folder, "*.*", true, files);
  std::string base = util::IncludeTrailingDelimiter(folder);
  for (const std::string& f : files) {
    util::ResetFileAttributes(base + f);
    util::DeleteFileQuiet(base + f);
  }
}

void ResetSaverState() {
  ClosePackage();
  IsPackaged = false;
  DirectPlay = false;
  SaverDataFile().Clear();
  WorkDir.clear();
  AppDataDir.clear();
  SystemDir.clear();
  ExeDir.clear();
  InstallDir.clear();
  SaverName.clear();
  DataFilePath.clear();
  TempImagePath.clear();
}

std::string GetTempDir() { return Service<platform::Paths>::Get().TempDir(); }

std::string GetSystemDir() { return util::IncludeTrailingDelimiter(Service<platform::Paths>::Get().SystemDir()); }

std::string GetExeDir() { return util::ExtractFilePath(Service<platform::Paths>::Get().ProgramPath()); }

std::string GetShellFolder(int index) {
  if (index < 0 || index > 255) return std::string();
  try {
    RegistryRoot root = RegistryRoot::CurrentUser;
    std::string key = "\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
    if (index == 18) key = "\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";
    if (index >= 19 && index <= 25) {
      root = RegistryRoot::LocalMachine;
      key = "\\Software\\Microsoft\\Windows\\CurrentVersion";
    }
    std::string name = index <= 25 ? kShellFolderNames[index] : "";
    std::string result = ReadRegistryString(root, key, name);
    if (index == 5)
      result += "\\" + ReadRegistryString(root, "\\Software\\Microsoft\\Internet Explorer\\Toolbar", "LinksFolderName");
    if (!result.empty() && !util::EndsWithDelimiter(result)) result += D;
    return result;
  } catch (const std::exception&) {
    return std::string();
  }
}

std::string GetShellDisplayName(const std::string& path) {
  std::string name = Service<platform::ShellDisplayName>::Get().DisplayName(path);
  return name.empty() ? path : name;
}

std::string FileNameWithoutExt(const std::string& path) {
  std::string name = util::ExtractFileName(path);
  std::string ext = util::ExtractFileExt(name);
  if (ext.empty()) return name;
  return name.substr(0, name.find(ext));
}

void ListFiles(const std::string& folder, const std::string& mask, bool withExtension, std::vector<std::string>& list) {
  list.clear();
  std::error_code ec;
  std::filesystem::directory_iterator it(util::PathOf(util::IncludeTrailingDelimiter(folder)), ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    std::error_code typeError;
    if (it->is_directory(typeError)) continue;
    std::string name = util::Utf8Of(it->path().filename());
    if (name == "." || name == ".." || !util::MatchesMask(name, mask)) continue;
    if (!withExtension) {
      size_t dot = name.rfind('.');
      if (dot != std::string::npos) name.resize(dot);
    }
    list.push_back(name);
  }
}

void SaveStringToFile(const std::string& text, const std::string& path) {
  if (text.empty()) return;
  util::WriteFileBytes(path, text);
}

std::string ReadRegistryString(platform::RegistryRoot root, const std::string& keyPath, const std::string& valueName) {
  try {
    auto key = Service<platform::Registry>::Get().OpenKey(root, keyPath, false);
    if (!key) return std::string();
    return key->ReadString(valueName).value_or("");
  } catch (const std::exception&) {
    return std::string();
  }
}

std::string ReadIniString(const std::string& file, const std::string& section, const std::string& key,
                          const std::string& def) {
  return Service<platform::IniProfile>::Get().ReadString(file, section, key, def);
}

void WriteIniString(const std::string& file, const std::string& section, const std::string& key,
                    const std::string& value) {
  try {
    Service<platform::IniProfile>::Get().WriteString(file, section, key, value);
  } catch (const std::exception&) {
  }
}

}  // namespace package
