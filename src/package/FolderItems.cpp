#include "package/FolderItems.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <memory>
#include <stop_token>
#include <thread>

#include "platform/EventLoop.h"
#include "platform/Service.h"
#include "util/Files.h"
#include "util/Random.h"
#include "util/Text.h"

namespace package {

namespace {

constexpr std::size_t kBatch = 256;

struct Listing {
  std::jthread thread;
  int running = 0;  // folders whose listing has not finished (main thread)
};
std::unique_ptr<Listing> gListing;
bool gStarted = false;
std::vector<std::pair<std::string, std::string>> gListedFolders;  // entry, folder

// One folder, depth first: its own pictures by name, then its subfolders by
// name. Symbolic links to folders are not followed (no loops). Hidden
// files and folders are left out.
bool ListOne(const std::filesystem::path& folder, std::vector<std::string>& pending, std::size_t batchSize,
             const std::function<bool(std::vector<std::string>&&)>& onBatch) {
  std::vector<std::pair<std::string, std::filesystem::path>> files, folders;
  std::error_code ec;
  std::filesystem::directory_iterator it(folder, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    std::error_code typeError;
    const std::string name = util::Utf8Of(it->path().filename());
    if (IsHiddenName(name)) continue;
    if (it->is_symlink(typeError)) {
      if (it->is_regular_file(typeError) && IsPictureFileName(name)) files.emplace_back(name, it->path());
    } else if (it->is_directory(typeError)) {
      folders.emplace_back(name, it->path());
    } else if (it->is_regular_file(typeError) && IsPictureFileName(name)) {
      files.emplace_back(name, it->path());
    }
  }
  std::sort(files.begin(), files.end());
  std::sort(folders.begin(), folders.end());
  for (auto& [name, path] : files) {
    pending.push_back(util::Utf8Of(path));
    if (pending.size() >= batchSize) {
      if (!onBatch(std::move(pending))) return false;
      pending.clear();
    }
  }
  for (auto& [name, path] : folders) {
    if (!ListOne(path, pending, batchSize, onBatch)) return false;
  }
  return true;
}

// The folder an entry names, or "" when it names none.
std::string FolderOfEntry(const std::string& entry) {
  if (entry.find("://") != std::string::npos) return {};
  std::string name = DecodeItemName(entry);
  if (!util::EndsWithDelimiter(name)) return {};
  std::string resolved = entry;
  if (!ResolveMediaItem(resolved)) return {};
  return resolved;
}

}  // namespace

bool IsHiddenName(const std::string& name) {
  if (name.empty() || name[0] == '.') return true;
  // What network storage and Windows keep beside the user's files: thumbnail
  // caches and recycle bins.
  static const char* const kKept[] = {"@eadir", "@recycle", "#recycle", "#snapshot", "$recycle.bin",
                                      "system volume information", "@sharebin", ".@__thumb"};
  const std::string lower = util::LowerCase(name);
  for (const char* k : kKept)
    if (lower == k) return true;
  return false;
}

bool IsPictureFileName(const std::string& name) {
  static const char* const kExtensions[] = {".jpg", ".jpeg", ".jpe", ".gif", ".png", ".bmp", ".tif", ".tiff",
                                            ".tga", ".ico",  ".pnm", ".ppm", ".pgm", ".pbm", ".xpm", ".webp",
                                            ".avif", ".heic", ".heif"};
  const std::string ext = util::LowerCase(util::ExtractFileExt(name));
  for (const char* e : kExtensions)
    if (ext == e) return true;
  return false;
}

void ListFolderPictures(const std::string& folder, std::size_t batchSize,
                        const std::function<bool(std::vector<std::string>&&)>& onBatch) {
  std::vector<std::string> pending;
  if (ListOne(util::PathOf(folder), pending, std::max<std::size_t>(1, batchSize), onBatch) && !pending.empty()) {
    onBatch(std::move(pending));
  }
}

void InsertAtRandomPlaces(MediaList& list, std::vector<std::string>&& added) {
  if (added.empty()) return;
  // Putting each new entry at a uniform place among the places the list
  // has by then makes every order in which the old entries keep theirs
  // equally likely. The same in one pass: the new entries in a uniform
  // order (Fisher-Yates), and a uniform choice of the places they take,
  // made place by place (a new one with the odds of the new entries among
  // those still to come).
  for (std::size_t i = added.size() - 1; i > 0; --i)
    std::swap(added[i], added[std::size_t(util::SharedRandom::Next(int(i + 1)))]);
  MediaList merged;
  merged.reserve(list.size() + added.size());
  std::size_t oldNext = 0, newNext = 0;
  while (newNext < added.size()) {
    const std::size_t newLeft = added.size() - newNext, oldLeft = list.size() - oldNext;
    if (std::size_t(util::SharedRandom::Next(int(newLeft + oldLeft))) < newLeft)
      merged.push_back(std::move(added[newNext++]));
    else
      merged.push_back(std::move(list[oldNext++]));
  }
  for (; oldNext < list.size(); ++oldNext) merged.push_back(std::move(list[oldNext]));
  list = std::move(merged);
}

void StartFolderListing(MediaList& list, int imageSequence) {
  if (gStarted) return;
  std::vector<std::pair<std::string, std::string>> folders;  // entry, folder
  for (const std::string& entry : list) {
    std::string folder = FolderOfEntry(entry);
    if (!folder.empty()) folders.emplace_back(entry, folder);
  }
  if (folders.empty()) return;
  gStarted = true;
  gListedFolders = folders;
  gListing = std::make_unique<Listing>();
  gListing->running = int(folders.size());
  auto& loop = platform::Service<platform::EventLoop>::Get();
  MediaList* target = &list;
  Listing* listing = gListing.get();
  gListing->thread = std::jthread([folders, target, listing, imageSequence, &loop](std::stop_token stop) {
    for (const auto& [entry, folder] : folders) {
      // Each batch joins the list on the main thread, in front of the
      // folder's entry (or at random places for a list shuffled once).
      auto add = [&, entry = entry](std::vector<std::string>&& batch) {
        if (stop.stop_requested()) return false;
        auto pictures = std::make_shared<std::vector<std::string>>(std::move(batch));
        loop.PostToMainThread([target, pictures, entry, imageSequence] {
          if (!gListing) return;
          MediaList& list = *target;
          auto at = std::find(list.begin(), list.end(), entry);
          if (imageSequence == 2) {
            InsertAtRandomPlaces(list, std::move(*pictures));
          } else {
            list.insert(at, std::make_move_iterator(pictures->begin()), std::make_move_iterator(pictures->end()));
          }
        });
        return true;
      };
      ListFolderPictures(folder, kBatch, add);
      if (stop.stop_requested()) return;
      // Listed: the folder's entry leaves the list.
      loop.PostToMainThread([target, entry = entry, listing] {
        if (!gListing || gListing.get() != listing) return;
        MediaList& list = *target;
        auto at = std::find(list.begin(), list.end(), entry);
        if (at != list.end()) list.erase(at);
        --listing->running;
      });
    }
  });
}

bool FolderListingRuns() { return gListing && gListing->running > 0; }

const std::vector<std::pair<std::string, std::string>>& ListedFolders() { return gListedFolders; }

void StopFolderListing() {
  if (gListing) {
    gListing->thread.request_stop();
    if (gListing->thread.joinable()) gListing->thread.join();
  }
  gListing.reset();
  gStarted = false;
  gListedFolders.clear();
}

}  // namespace package
