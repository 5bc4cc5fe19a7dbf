#include "platform/FolderUrlCache.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <set>
#include <sstream>
#include <system_error>

#include "util/Files.h"

namespace platform {

namespace fs = std::filesystem;

namespace {

std::string Lower(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// An address can be a line of the index only without control characters.
bool StorableAddress(const std::string& url) {
  if (url.empty()) return false;
  return std::none_of(url.begin(), url.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; });
}

void MakePrivate(const std::string& path, bool folder) {
  std::error_code ec;
  fs::permissions(util::PathOf(path),
                  folder ? fs::perms::owner_all : (fs::perms::owner_read | fs::perms::owner_write),
                  fs::perm_options::replace, ec);
}

}  // namespace

std::string CachedPictureExtension(const std::string& url, const std::string& mimeType) {
  std::string type = Lower(mimeType.substr(0, mimeType.find(';')));
  while (!type.empty() && type.back() == ' ') type.pop_back();
  if (type == "image/jpeg" || type == "image/pjpeg" || type == "image/jpg") return ".jpg";
  if (type == "image/png" || type == "image/x-png") return ".png";
  if (type == "image/gif") return ".gif";
  if (type == "image/bmp" || type == "image/x-bmp" || type == "image/x-ms-bmp") return ".bmp";
  if (type.rfind("image/", 0) != 0) return "";
  // Another picture type: keep the address's extension when it is a plain one.
  std::string path = url.substr(0, url.find_first_of("?#"));
  std::string name = path.substr(path.find_last_of('/') + 1);
  std::size_t dot = name.find_last_of('.');
  std::string ext = dot == std::string::npos ? "" : Lower(name.substr(dot));
  if (ext.size() < 2 || ext.size() > 6 ||
      !std::all_of(ext.begin() + 1, ext.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)); }))
    return ".img";
  return ext;
}

FolderUrlCache::FolderUrlCache(std::string folder, std::uint64_t limitBytes)
    : folder_(util::IncludeTrailingDelimiter(folder)), limit_(limitBytes) {
  if (!util::DirectoryExists(folder_)) util::ForceDirectories(folder_);
  MakePrivate(folder_, true);
}

std::vector<FolderUrlCache::Entry> FolderUrlCache::Entries() const {
  std::vector<Entry> entries;
  std::string text;
  if (!util::ReadFileBytes(folder_ + "index", text)) return entries;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    Entry e;
    std::string serial, size;
    if (!std::getline(fields, serial, '\t') || !std::getline(fields, size, '\t') ||
        !std::getline(fields, e.file, '\t') || !std::getline(fields, e.url))
      continue;
    try {
      e.serial = std::stoull(serial);
      e.size = std::stoull(size);
    } catch (...) {
      continue;
    }
    // Only plain names of this folder: an index that names other files is
    // not followed out of it.
    if (!util::IsPlainFileName(e.file) || e.file == "index" || e.url.empty()) continue;
    entries.push_back(std::move(e));
  }
  return entries;
}

bool FolderUrlCache::WriteIndex(const std::vector<Entry>& entries) const {
  std::string text;
  for (const Entry& e : entries)
    text += std::to_string(e.serial) + '\t' + std::to_string(e.size) + '\t' + e.file + '\t' + e.url + '\n';
  if (!util::ReplaceFileBytes(folder_ + "index", text)) return false;
  MakePrivate(folder_ + "index", false);
  // Files no entry names (left by an eviction of another program, or by a
  // write that was cut off) go.
  std::set<std::string> named;
  for (const Entry& e : entries) named.insert(e.file);
  std::error_code ec;
  for (fs::directory_iterator it(util::PathOf(folder_), ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = util::Utf8Of(it->path().filename());
    if (name != "index" && !named.count(name) && it->is_regular_file(ec)) util::DeleteFileQuiet(folder_ + name);
  }
  return true;
}

std::string FolderUrlCache::FindCachedFile(const std::string& url) {
  for (const Entry& e : Entries())
    if (e.url == url) return folder_ + e.file;
  return "";
}

void FolderUrlCache::Store(const std::string& url, const std::string& mimeType, const std::string& bytes) {
  if (!StorableAddress(url) || bytes.size() > limit_) return;
  std::string ext = CachedPictureExtension(url, mimeType);
  if (ext.empty()) return;
  std::vector<Entry> entries = Entries();
  std::uint64_t serial = 1;
  for (const Entry& e : entries) serial = std::max(serial, e.serial + 1);
  Entry added{serial, bytes.size(), std::to_string(serial) + ext, url};
  std::string path = folder_ + added.file;
  if (!util::WriteFileBytes(path, bytes)) {
    util::DeleteFileQuiet(path);
    return;
  }
  MakePrivate(path, false);
  // The new copy replaces any older one of the address.
  std::erase_if(entries, [&](const Entry& e) { return e.url == url; });
  entries.push_back(added);
  std::uint64_t total = 0;
  for (const Entry& e : entries) total += e.size;
  std::size_t drop = 0;
  while (total > limit_ && drop + 1 < entries.size()) total -= entries[drop++].size;
  entries.erase(entries.begin(), entries.begin() + std::ptrdiff_t(drop));
  if (!WriteIndex(entries)) util::DeleteFileQuiet(path);
}

bool IsWebAddress(std::string_view url) {
  auto starts = [&](std::string_view prefix) {
    if (url.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
      if (std::tolower(static_cast<unsigned char>(url[i])) != prefix[i]) return false;
    return true;
  };
  return starts("http://") || starts("https://");
}

}  // namespace platform
