#include "platform/FolderUrlCache.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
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

void FolderUrlCache::Forget(const std::string& url) {
  auto found = byUrl_.find(url);
  if (found == byUrl_.end()) return;
  total_ -= found->second->size;
  entries_.erase(found->second);
  byUrl_.erase(found);
}

void FolderUrlCache::Apply(const std::string& line) {
  if (line.empty() || line[0] == '#') return;
  ++lines_;
  std::istringstream fields(line);
  std::string serial, size, file, url;
  if (line[0] == '-') {
    // A picture given up: "-", its serial number, its address.
    if (!std::getline(fields, file, '\t') || !std::getline(fields, serial, '\t') || !std::getline(fields, url))
      return;
    auto found = byUrl_.find(url);
    try {
      if (found != byUrl_.end() && found->second->serial == std::stoull(serial)) Forget(url);
    } catch (...) {
    }
    return;
  }
  Entry e;
  if (!std::getline(fields, serial, '\t') || !std::getline(fields, size, '\t') || !std::getline(fields, e.file, '\t') ||
      !std::getline(fields, e.url))
    return;
  try {
    e.serial = std::stoull(serial);
    e.size = std::stoull(size);
  } catch (...) {
    return;
  }
  // Only plain names of this folder: an index that names other files is
  // not followed out of it.
  if (!util::IsPlainFileName(e.file) || e.file == "index" || e.url.empty()) return;
  nextSerial_ = std::max(nextSerial_, e.serial + 1);
  auto found = byUrl_.find(e.url);
  if (found != byUrl_.end()) {
    if (found->second->serial >= e.serial) return;
    Forget(e.url);  // a newer copy of the address: its writer gave up the old one
  }
  total_ += e.size;
  entries_.push_back(std::move(e));
  byUrl_[entries_.back().url] = std::prev(entries_.end());
}

void FolderUrlCache::Sync() {
  std::ifstream in(util::PathOf(folder_ + "index"), std::ios::binary);
  std::string text;
  bool whole = true;
  if (in) {
    in.seekg(0, std::ios::end);
    const std::uint64_t size = std::uint64_t(in.tellg());
    in.seekg(0);
    std::string first(std::size_t(std::min<std::uint64_t>(size, 512)), '\0');
    in.read(first.data(), std::streamsize(first.size()));
    first.resize(std::size_t(in.gcount()));
    first = first.substr(0, first.find('\n'));
    // The same log, grown: only what was appended is read.
    whole = readBytes_ == 0 || size < readBytes_ || first != head_;
    if (whole) {
      head_ = first;
      readBytes_ = 0;
    }
    in.clear();
    in.seekg(std::streamoff(readBytes_));
    text.assign(std::size_t(size - readBytes_), '\0');
    in.read(text.data(), std::streamsize(text.size()));
    text.resize(std::size_t(in.gcount()));
  } else {
    head_.clear();
    readBytes_ = 0;
  }
  if (whole) {
    entries_.clear();
    byUrl_.clear();
    total_ = 0;
    lines_ = 0;
  }
  // Whole lines only: a line being written is read when it is complete.
  const std::size_t end = text.rfind('\n');
  if (end == std::string::npos) return;
  std::size_t start = 0;
  while (start <= end) {
    const std::size_t nl = text.find('\n', start);
    Apply(text.substr(start, nl - start));
    start = nl + 1;
  }
  readBytes_ += end + 1;
}

bool FolderUrlCache::Append(const std::string& lines) {
  const std::string path = folder_ + "index";
  const bool fresh = !util::FileExists(path);
  // A last line cut off (a writer that was killed) is ended first, so that
  // it does not swallow the first line written now.
  bool cutOff = false;
  if (!fresh) {
    std::ifstream in(util::PathOf(path), std::ios::binary | std::ios::ate);
    if (in && in.tellg() > 0) {
      in.seekg(-1, std::ios::end);
      cutOff = in.get() != '\n';
    }
  }
  {
    std::ofstream out(util::PathOf(path), std::ios::binary | std::ios::app);
    if (!out) return false;
    if (cutOff) out.put('\n');
    out.write(lines.data(), std::streamsize(lines.size()));
    out.flush();
    if (!out) return false;
  }
  if (fresh) MakePrivate(path, false);
  return true;
}

void FolderUrlCache::Compact() {
  Sync();
  const std::string head = "#\t" + std::to_string(nextSerial_) + "\t" +
                           std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
  std::string text = head + "\n";
  for (const Entry& e : entries_)
    text += std::to_string(e.serial) + '\t' + std::to_string(e.size) + '\t' + e.file + '\t' + e.url + '\n';
  if (!util::ReplaceFileBytes(folder_ + "index", text)) return;
  MakePrivate(folder_ + "index", false);
  head_ = head;
  readBytes_ = text.size();
  lines_ = entries_.size();
  // Files no entry names (left by a write that was cut off, or given up by
  // another program) go.
  std::set<std::string> named;
  for (const Entry& e : entries_) named.insert(e.file);
  std::error_code ec;
  for (fs::directory_iterator it(util::PathOf(folder_), ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = util::Utf8Of(it->path().filename());
    if (name != "index" && !named.count(name) && it->is_regular_file(ec)) util::DeleteFileQuiet(folder_ + name);
  }
}

std::vector<FolderUrlCache::Entry> FolderUrlCache::Entries() {
  Sync();
  return {entries_.begin(), entries_.end()};
}

std::string FolderUrlCache::FindCachedFile(const std::string& url) {
  Sync();
  auto found = byUrl_.find(url);
  return found == byUrl_.end() ? "" : folder_ + found->second->file;
}

void FolderUrlCache::Store(const std::string& url, const std::string& mimeType, const std::string& bytes) {
  if (!StorableAddress(url) || bytes.size() > limit_) return;
  std::string ext = CachedPictureExtension(url, mimeType);
  if (ext.empty()) return;
  Sync();
  auto old = byUrl_.find(url);
  // The show lists the copy it has: that one stays.
  if (old != byUrl_.end() && InUse(*old->second)) return;
  const std::uint64_t serial = nextSerial_;
  Entry added{serial, bytes.size(), std::to_string(serial) + ext, url};
  std::string path = folder_ + added.file;
  if (!util::WriteFileBytes(path, bytes)) {
    util::DeleteFileQuiet(path);
    return;
  }
  MakePrivate(path, false);
  std::string lines = std::to_string(added.serial) + '\t' + std::to_string(added.size) + '\t' + added.file + '\t' +
                      added.url + '\n';
  std::vector<std::string> gone;  // files given up
  auto giveUp = [&](const Entry& e) {
    lines += "-\t" + std::to_string(e.serial) + '\t' + e.url + '\n';
    gone.push_back(folder_ + e.file);
  };
  // The new copy replaces any older one of the address; past the limit the
  // oldest go, except what the show lists.
  std::uint64_t total = total_ + added.size;
  if (old != byUrl_.end()) {
    total -= old->second->size;
    giveUp(*old->second);
  }
  for (auto it = entries_.begin(); total > limit_ && it != entries_.end(); ++it) {
    if (it->url == url || InUse(*it)) continue;
    total -= it->size;
    giveUp(*it);
  }
  if (!Append(lines)) {
    util::DeleteFileQuiet(path);
    return;
  }
  for (const std::string& file : gone) util::DeleteFileQuiet(file);
  Sync();
  if (lines_ > 2 * entries_.size() + 64) Compact();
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
