/*
 * Opens a saver through the engine's own package code by pointing the process-wide Paths service
 * at it. That state is shared, so sessions must not overlap, and PackagedItems, which takes no
 * session, lists whatever package is open at the time.
 */
#include "SaverSession.h"

#include <filesystem>
#include <random>
#include <stdexcept>

#include "package/Package.h"
#include "package/WorkingFolders.h"
#include "platform/Paths.h"
#include "platform/Service.h"
#include "util/Files.h"
#include "util/Text.h"

namespace fs = std::filesystem;

namespace saverkit {

SaverSession::SaverSession(const std::string& saverPath) {
  if (util::DirectoryExists(saverPath)) throw std::runtime_error("'" + saverPath + "' is a folder, not a saver");
  if (!util::FileExists(saverPath)) throw std::runtime_error("no such file: " + saverPath);
  std::random_device rd;
  fs::path scratch = fs::temp_directory_path() / ("saverkit-" + std::to_string(rd()) + std::to_string(rd()));
  fs::create_directories(scratch);
  fs::permissions(scratch, fs::perms::owner_all, fs::perm_options::replace);
  scratch_ = util::Utf8Of(scratch);
  auto& paths = platform::Service<platform::Paths>::Get();
  // Both paths must be set before the package calls below, which open the saver as if it were the
  // running program.
  paths.SetProgramPath(util::Utf8Of(fs::absolute(util::PathOf(saverPath))));
  paths.SetTempDir(util::IncludeTrailingDelimiter(scratch_));
  package::ResetSaverState();
  package::PrepareWorkingFolders();
  package::OpenPackage();
}

// Leaves the program path and temp folder as the constructor set them. The error code keeps a
// failed removal from throwing out of the destructor.
SaverSession::~SaverSession() {
  package::ResetSaverState();
  std::error_code ec;
  fs::remove_all(util::PathOf(scratch_), ec);
}

std::vector<PackagedItem> PackagedItems() {
  std::vector<PackagedItem> items;
  const util::IniDocument& data = package::SaverDataFile();
  for (const std::string& k : data.Keys("zippos")) {
    // Each item has a "_1" and a "_2" value; only the first starts an entry, so "sea.jpg_1" yields
    // "sea.jpg" once. A missing number reads as 0.
    if (!util::EndsWith(k, "_1")) continue;
    PackagedItem item;
    item.key = k.substr(0, k.size() - 2);
    item.start = data.ReadInteger("zippos", item.key + "_1", 0);
    item.end = data.ReadInteger("zippos", item.key + "_2", 0);
    item.raw = data.ReadBool("notzip", item.key, false);
    items.push_back(item);
  }
  return items;
}

}  // namespace saverkit
