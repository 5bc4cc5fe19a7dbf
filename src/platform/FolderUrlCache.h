// A cache of web pictures kept in a folder, found by source address.
//
// Each picture is a file of its own in the folder, named by a serial number
// and an extension from its type. The file "index" is a log, oldest first:
// a line per picture kept (serial number, size, file name and source
// address, separated by tabs) and a line per picture given up ("-", its
// serial number and its address). A change appends its lines, so storing a
// picture costs the same however many the cache holds; the log is written
// anew, with only the pictures kept, once the lines given up outnumber
// them, and files it does not name are removed then. Before every look-up
// and change the cache reads what was appended since it last looked (all
// of it when the index was written anew), so two programs that share the
// folder see each other's pictures.
//
// The folder is made private to the user (mode 0700, files 0600 where the
// file system has such modes). When the pictures together pass the size
// limit, the oldest entries are removed until they fit again, except the
// files the running show lists; a picture larger than the whole limit is
// not kept.
#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/BrowserCache.h"

namespace platform {

class FolderUrlCache : public BrowserCache {
 public:
  struct Entry {
    std::uint64_t serial = 0;
    std::uint64_t size = 0;
    std::string file;  // file name within the folder
    std::string url;
  };

  // `folder` is created when missing. `limitBytes`: the most the pictures
  // may take together.
  FolderUrlCache(std::string folder, std::uint64_t limitBytes);

  std::string FindCachedFile(const std::string& url) override;
  void Store(const std::string& url, const std::string& mimeType, const std::string& bytes) override;
  void SetFilesInUse(std::function<bool(const std::string& file)> inUse) override { inUse_ = std::move(inUse); }

  const std::string& Folder() const { return folder_; }
  // The entries as the index holds them now, oldest first.
  std::vector<Entry> Entries();

 private:
  // Reads what the index gained since the last look (all of it when it was
  // written anew or is new to this object).
  void Sync();
  void Apply(const std::string& line);
  void Forget(const std::string& url);
  bool Append(const std::string& lines);
  void Compact();
  bool InUse(const Entry& e) const { return inUse_ && inUse_(folder_ + e.file); }

  std::string folder_;  // ends with a delimiter
  std::uint64_t limit_;
  std::function<bool(const std::string& file)> inUse_;
  // The index as read so far.
  std::list<Entry> entries_;  // oldest first
  std::unordered_map<std::string, std::list<Entry>::iterator> byUrl_;
  std::uint64_t total_ = 0;        // bytes of the kept pictures
  std::uint64_t nextSerial_ = 1;
  std::uint64_t readBytes_ = 0;    // how much of the index was read
  std::string head_;               // its first line when read (written anew: another first line)
  std::uint64_t lines_ = 0;        // lines of the index, kept and given up
};

// The extension a picture of this type is kept under (".jpg", ".png",
// ".gif", ".bmp"); from the address's own extension for other types;
// "" when it is not a picture at all.
std::string CachedPictureExtension(const std::string& url, const std::string& mimeType);

}  // namespace platform
