// A cache of web pictures kept in a folder, found by source address.
//
// Each picture is a file of its own in the folder, named by a serial number
// and an extension from its type; the file "index" lists, one line per
// entry and oldest first, the serial number, the size, the file name and
// the source address, separated by tabs. The index is replaced as one step
// whenever it changes and read again before every change, so two programs
// that share the folder do not lose each other's entries for long.
//
// The folder is made private to the user (mode 0700, files 0600 where the
// file system has such modes). When the pictures together pass the size
// limit, the oldest entries are removed until they fit again; a picture
// larger than the whole limit is not kept. Files in the folder that the
// index does not name are removed when the index is next written.
#pragma once

#include <cstdint>
#include <string>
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

  const std::string& Folder() const { return folder_; }
  // The entries as the index holds them now, oldest first.
  std::vector<Entry> Entries() const;

 private:
  bool WriteIndex(const std::vector<Entry>& entries) const;
  std::string folder_;  // ends with a delimiter
  std::uint64_t limit_;
};

// The extension a picture of this type is kept under (".jpg", ".png",
// ".gif", ".bmp"); from the address's own extension for other types;
// "" when it is not a picture at all.
std::string CachedPictureExtension(const std::string& url, const std::string& mimeType);

}  // namespace platform
