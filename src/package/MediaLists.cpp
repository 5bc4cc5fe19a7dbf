#include "package/MediaLists.h"

#include "package/Package.h"
#include "package/WorkingFolders.h"
#include "util/Files.h"
#include "util/Random.h"
#include "util/Text.h"

#include <utility>

namespace package {
namespace {
const std::string kResource = "(Resource) ";
const std::string kExternal = "(External) ";
const std::string kUrl = "(URL) ";
const std::string kFile = "(File) ";
const std::string kFavorites = "(Favorites) ";

bool IsResourceKey(const std::string& key) { return util::StartsWith(key, kResource) || util::StartsWith(key, kExternal); }

// Item names come from data files written on Windows: "\" separates folders
// whatever the platform, and a path is absolute when it holds a drive colon
// (or, on other platforms, starts at the root).
bool IsAbsoluteItemPath(const std::string& name) {
  if (name.find(':') != std::string::npos) return true;
#ifndef _WIN32
  if (!name.empty() && name.front() == '/') return true;
#endif
  return false;
}
}  // namespace

void BuildMediaList(const std::string& section, MediaList& list) {
  util::IniDocument& data = SaverDataFile();
  std::vector<std::string> keys = data.Keys(section);
  list.clear();
  for (const std::string& key : keys) {
    if (!data.ReadBool(section, key, true)) continue;
    if (IsResourceKey(key)) {
      ExtractResourceItem(key);
      continue;
    }
    list.push_back(key);
  }
}

void ExtractResourceItem(const std::string& listKey) {
  if (!IsPackaged) return;
  std::string decoded = DecodeItemName(listKey), raw = listKey;
  if (util::StartsWith(decoded, kResource)) {
    decoded.erase(0, kResource.size());
    raw = StripItemPrefix(raw, kResource, false);
  }
  if (util::StartsWith(decoded, kExternal)) {
    decoded.erase(0, kExternal.size());
    raw = StripItemPrefix(raw, kExternal, false);
  }
  if (WorkDir.empty() || !util::IsPlainFileName(decoded)) return;  // never outside the working folder
  try {
    ExtractItem(raw, WorkDir + decoded, "");
  } catch (const std::exception&) {
    // A supporting item that does not extract is simply absent.
  }
}

void ShuffleList(MediaList& list) {
  // Each place in turn takes one of the items not yet placed, drawn
  // uniformly (the same draws, n, n - 1, ..., 1, a pick from the remaining
  // items takes): one swap per item, so a list of tens of thousands of
  // pictures shuffles in linear time. The generator is seeded from the
  // clock, so no order is ever reproduced from one start to the next.
  util::SharedRandom::Randomize();
  const std::size_t n = list.size();
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t pick = i + std::size_t(util::SharedRandom::Next(int(n - i)));
    if (pick != i) std::swap(list[i], list[pick]);
  }
}

void BuildFeedList(MediaList& feedList) {
  feedList = SaverDataFile().Keys("feeds");
  for (size_t i = feedList.size(); i-- > 0;)
    if (!IsFeedEnabled(feedList[i])) feedList.erase(feedList.begin() + std::ptrdiff_t(i));
}

bool IsFeedEnabled(const std::string& feedName) {
  std::string name = feedName;
  size_t bracket = name.find(" [");
  if (bracket != std::string::npos) name.resize(bracket);
  util::IniDocument& data = SaverDataFile();
  if (data.ReadString("feeds", name, "").empty()) return false;
  return data.ReadBool("usefeed", name, true);
}

bool ResolveMediaItem(std::string& name) {
  const std::string itemKey = util::ExtractFileName(name);
  name = DecodeItemName(name);
  if (name.empty()) return false;

  if (name.find("://") != std::string::npos) {
    StripItemPrefix(name, kUrl, true);
    return true;
  }
  if (util::EndsWithDelimiter(name)) {
    if (util::DirectoryExists(util::NativePath(name))) {
      name = util::NativePath(name);
      return true;
    }
    StripItemPrefix(name, kFavorites, true);
    name = util::NativePath(name);
    return util::DirectoryExists(name);
  }
  if (util::StartsWith(name, kUrl)) {
    StripItemPrefix(name, kUrl, true);
    name = util::NativePath(name);
    return util::FileExists(name);
  }
  if (util::StartsWith(name, kFile)) {
    StripItemPrefix(name, kFile, true);
    name = util::NativePath(name);
    if (IsPackaged) return ExtractPackagedItem(name, itemKey);
    return util::FileExists(name);
  }
  if (IsResourceKey(name)) {
    std::string rest = name.substr(kResource.size());  // both prefixes are 11 characters
    return util::FileExists(util::NativePath(rest));
  }

  name = util::NativePath(name);
  if (IsPackaged) return ExtractPackagedItem(name, itemKey);

  if (!IsAbsoluteItemPath(name)) name = ExeDir + "sample" + util::PathDelim + name;
  if (util::FileExists(name)) return true;
  const std::string file = util::ExtractFileName(name);
  const std::string candidates[] = {InstallDir + file, InstallDir + "sample" + util::PathDelim + file, ExeDir + file};
  for (const std::string& c : candidates) {
    if (!file.empty() && util::FileExists(c)) {
      name = c;
      return true;
    }
  }
  return false;
}

std::string StripItemPrefix(std::string& name, const std::string& prefix, bool rewrite) {
  if (!util::StartsWith(name, prefix)) return name;
  std::string stripped = name.substr(prefix.size());
  if (rewrite) name = stripped;
  return stripped;
}

std::string DecodeItemName(const std::string& name) { return util::ReplaceAll(name, "**", "="); }

bool IsImageFileName(const std::string& name) {
  std::string ext = util::LowerCase(util::ExtractFileExt(name));
  return ext == ".jpg" || ext == ".gif" || ext == ".bmp" || ext == ".png";
}

}  // namespace package
