// saverkit extract: every packaged item into a folder, through the engine's
// own ExtractItem, and the data file the saver carries.
#include <cstdio>
#include <stdexcept>

#include "Command.h"
#include "SaverSession.h"
#include "package/MediaLists.h"
#include "package/Package.h"
#include "package/WorkingFolders.h"
#include "util/Files.h"
#include "util/Text.h"

namespace saverkit {
namespace {

// Unpacks a packaged saver into a folder, reporting item by item. The session is opened before any
// package state is read, and the data file is loaded before the items are walked. The engine
// writes each item, and the file found in the folder afterwards decides whether it counts as done.
// Written names go to stdout and problems to stderr, so one bad item does not stop the rest.
int Extract(const Args& args) {
  if (args.size() != 2) throw std::runtime_error("usage: saverkit extract SAVER DIR");
  SaverSession session(args[0]);
  if (!package::IsPackaged) throw std::runtime_error(args[0] + " carries no package");
  if (package::DataFilePath.empty() || !util::FileExists(package::DataFilePath))
    throw std::runtime_error(args[0] + ": the package's data file cannot be read");
  package::SaverDataFile().LoadFromFile(package::DataFilePath);
  std::string dir = util::IncludeTrailingDelimiter(args[1]);
  if (!util::ForceDirectories(dir)) throw std::runtime_error("cannot create " + dir);

  int failed = 0;
  for (const PackagedItem& item : PackagedItems()) {
    std::string name = package::DecodeItemName(item.key);
    // The decoded name is appended to the folder as it stands, so a name holding a path is refused
    // before the join. The message gives the raw key instead.
    if (!util::IsPlainFileName(name)) {
      std::fprintf(stderr, "skipped %s: not a plain file name\n", item.key.c_str());
      ++failed;
      continue;
    }
    std::string dest = dir + name;
    try {
      package::ExtractItem(item.key, dest, dir);
    } catch (const std::exception& e) {
      // Not counted here: the existence check below counts a missing item, so it adds one failure,
      // not two.
      std::fprintf(stderr, "failed %s: %s\n", name.c_str(), e.what());
    }
    util::DeleteFileQuiet(dest + "~");  // the engine's working copy
    if (util::FileExists(dest)) {
      std::printf("%s\n", name.c_str());
    } else {
      std::fprintf(stderr, "missing %s\n", name.c_str());
      ++failed;
    }
  }
  // The data file as the package carries it: with it and the items, the
  // saver can be built again.
  const std::string dataName = util::ExtractFileName(package::DataFilePath);
  std::string dataBytes;
  bool clash = false;
  // Compared without regard to case, because on a file system that ignores case the data file
  // would overwrite an item whose name differs only in case.
  for (const PackagedItem& item : PackagedItems())
    clash = clash || util::EqualsNoCase(package::DecodeItemName(item.key), dataName);
  if (clash) {
    std::fprintf(stderr, "skipped the data file %s: an item has the same name\n", dataName.c_str());
    ++failed;
  } else if (!util::ReadFileBytes(package::DataFilePath, dataBytes) || !util::WriteFileBytes(dir + dataName, dataBytes)) {
    std::fprintf(stderr, "failed %s: cannot copy the data file\n", dataName.c_str());
    ++failed;
  } else {
    std::printf("%s\n", dataName.c_str());
  }
  return failed ? 1 : 0;
}

const SaverkitCommand kExtract("extract", "extract SAVER DIR", Extract,
                               "Writes every packaged item and the saver's data file (.002) into DIR,\n"
                               "through the engine's own extraction. Exit code 1 when any is missing.");

}  // namespace
}  // namespace saverkit
