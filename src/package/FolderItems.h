// Folder items of a picture list: an entry naming a folder (a name ending in
// a folder delimiter) stands for every picture in that folder and its
// subfolders, found anew at every show, so pictures added since the last
// show come too.
//
// The folders are listed on a worker thread, so that a folder of 100,000
// files does not hold the show: the pictures found so far join the list in
// batches on the main thread while the listing goes on, and the show starts
// with the first ones. In the order of the list (ImageSequence 0 "In Order",
// 1 "Shuffle") they take the folder entry's place in name order: a folder's
// own pictures by name, then each subfolder in name order, the same way
// down; with ImageSequence 2 ("Intelligent Random", a list shuffled once)
// each joins at a random place. The folder entry stays in the list, after
// the pictures found so far, until its listing is complete; the runner
// skips it as it skips any entry that is no picture.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "package/MediaLists.h"

namespace package {

// Starts listing every folder entry of `list` (the process-wide picture
// list, which must outlive the listing) for the sequence `imageSequence`.
// Main thread; the batches arrive through the event loop. Nothing when a
// listing runs or ran in this process, or the list names no folder.
void StartFolderListing(MediaList& list, int imageSequence);
// True while folders are being listed (main thread).
bool FolderListingRuns();
// The folder entries of the listing started in this process, each with the
// folder it names; empty when none was started (main thread).
const std::vector<std::pair<std::string, std::string>>& ListedFolders();
// Stops the listing and waits for its thread; batches not yet added are
// dropped. Called at the end of the run; also lets tests start again.
void StopFolderListing();

// Puts the `added` entries into `list` at random places, as a list shuffled
// once takes a folder's pictures: every order of the result in which the
// entries of `list` keep their order is equally likely. One pass over both.
void InsertAtRandomPlaces(MediaList& list, std::vector<std::string>&& added);

// The pictures of a folder and its subfolders, as full paths in the order
// described above (used by the listing, and by saverkit to count them).
// `onBatch` receives them in batches of at most `batchSize` and may return
// false to stop.
void ListFolderPictures(const std::string& folder, std::size_t batchSize,
                        const std::function<bool(std::vector<std::string>&&)>& onBatch);
// A file or folder that a folder listing leaves out: hidden ones (a name
// that starts with "."), and the thumbnail caches and recycle bins of
// network storage and Windows ("@eaDir", "#recycle", "$RECYCLE.BIN", ...).
bool IsHiddenName(const std::string& name);
// A file name whose extension the picture decoders take.
bool IsPictureFileName(const std::string& name);

}  // namespace package
