#include "package/PackageWriter.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>

#include "package/Package.h"
#include "package/ZipArchive.h"
#include "util/Files.h"
#include "util/IniDocument.h"
#include "util/Text.h"

namespace package {

std::string ItemKeyForFile(const std::string& path) {
  std::string name = util::ExtractFileName(path);
  if (name.find("**") != std::string::npos)
    throw PackageWriteError("'" + name + "': an item name may not contain \"**\" (it stands for \"=\" in item keys)");
  if (!util::IsPlainFileName(name)) throw PackageWriteError("'" + path + "' is not a usable item file name");
  return util::ReplaceAll(name, "=", "**");
}

void WritePackage(const std::string& enginePath, const std::string& dataPath, const std::vector<PackageSource>& items,
                  const std::string& outPath, const PackageProgress& progress) {
  std::string dataName = util::ExtractFileName(dataPath);
  if (dataName.find("**") != std::string::npos || !util::IsPlainFileName(dataName))
    throw PackageWriteError("'" + dataName + "': the data file name may not contain \"**\"");
  if (!util::FileExists(enginePath)) throw PackageWriteError("engine file not found: " + enginePath);
  if (!util::FileExists(dataPath)) throw PackageWriteError("data file not found: " + dataPath);
  std::set<std::string> seen;
  for (const PackageSource& item : items) {
    std::string key = util::LowerCase(ItemKeyForFile(item.path));
    if (!util::FileExists(item.path)) throw PackageWriteError("item not found: " + item.path);
    if (!seen.insert(key).second) throw PackageWriteError("two items named '" + util::ExtractFileName(item.path) + "'");
  }

  std::string engine;
  if (!util::ReadFileBytes(enginePath, engine)) throw PackageWriteError("cannot read " + enginePath);
  util::IniDocument data;
  data.LoadFromFile(dataPath);
  // Only the items packed now have places: entries left from an earlier
  // package would point at whatever bytes lie there in this one.
  data.EraseSection("zippos");
  data.EraseSection("notzip");

  // The saver is put together under a name of its own beside the output and
  // then renamed over it, so a failure never leaves half a saver. The name
  // is one that no file has: a file of the user's beside the output is
  // never written over or removed.
  std::string temp;
  {
    std::random_device random;
    std::error_code ec;
    for (int i = 0; i < 100 && temp.empty(); ++i) {
      std::string candidate = outPath + "." + std::to_string(random() % 1000000u) + ".part~";
      if (!std::filesystem::exists(util::PathOf(candidate), ec) && !ec) temp = candidate;
    }
    if (temp.empty()) throw PackageWriteError("cannot create " + outPath);
  }
  std::ofstream out(util::PathOf(temp), std::ios::binary | std::ios::trunc);
  if (!out) throw PackageWriteError("cannot create " + outPath);
  auto fail = [&](const std::string& why) {
    out.close();
    util::DeleteFileQuiet(temp);
    throw PackageWriteError(why);
  };
  out.write(engine.data(), std::streamsize(engine.size()));
  std::uint64_t offset = engine.size();
  for (size_t i = 0; i < items.size(); ++i) {
    const PackageSource& item = items[i];
    std::string bytes;
    if (!util::ReadFileBytes(item.path, bytes)) fail("cannot read " + item.path);
    std::string name = util::ExtractFileName(item.path);
    std::string key = ItemKeyForFile(item.path);
    if (!item.raw) bytes = ZipArchive::Create({{name, bytes}});
    if (bytes.empty()) fail("'" + name + "' is empty: an item needs at least one byte");
    if (offset + bytes.size() > 0x7FFFFFFF) fail("the package would exceed 2 GB; item offsets are 32-bit numbers");
    out.write(bytes.data(), std::streamsize(bytes.size()));
    data.WriteString("zippos", key + "_1", std::to_string(offset));
    offset += bytes.size();
    data.WriteString("zippos", key + "_2", std::to_string(offset));
    data.WriteString("notzip", key, item.raw ? "1" : "0");
    if (progress) progress(i + 1, items.size());
  }

  std::string tail = std::string(kPackageMarker) + dataName + std::string(kNameSeparator) +
                     ZipArchive::Create({{dataName, data.Text()}});
  if (tail.size() > kPackageTailSize)
    fail("the data file packs to " + std::to_string(tail.size()) + " bytes of package tail; the engine reads only the last " +
         std::to_string(kPackageTailSize));
  out.write(tail.data(), std::streamsize(tail.size()));
  out.close();
  if (!out) fail("cannot write " + outPath);
  // The engine takes the first marker in the last 150000 bytes: an item
  // whose bytes contain the marker text there would hide the real one.
  {
    std::ifstream check(util::PathOf(temp), std::ios::binary);
    std::uint64_t total = offset + tail.size();
    std::uint64_t n = std::min<std::uint64_t>(total, kPackageTailSize);
    std::string last(size_t(n), '\0');
    check.seekg(std::streamoff(total - n));
    check.read(last.data(), std::streamsize(n));
    PackageTail read = ReadPackageTail(last);
    if (!check || !read.readable || read.dataFileName != dataName)
      fail("an item near the end of the package contains the text \"#sevrin#\"; put another item last");
  }
  if (!util::RenameFile(temp, outPath)) {
    util::DeleteFileQuiet(temp);
    throw PackageWriteError("cannot write " + outPath);
  }
  // The saver is a program like the engine it was made from: give it the
  // engine's permissions (on Linux, so that it can be run at once).
  std::error_code ec;
  std::filesystem::permissions(util::PathOf(outPath), std::filesystem::status(util::PathOf(enginePath)).permissions(), ec);
}

}  // namespace package
