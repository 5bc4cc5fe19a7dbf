// Media lists and the item-name grammar.
//
// A MediaList holds item names exactly as written as keys in the data file.
// Names are resolved only when used (ResolveMediaItem):
//   "**" anywhere      stands for "=" (a key cannot hold "=")
//   contains "://"     a URL; a leading "(URL) " is dropped
//   ends in "\" or "/" a folder; "(Favorites) " dropped when needed
//   "(URL) " path      a local file (an Internet shortcut)
//   "(File) " path     a file by its full path
//   "(Resource) " name a supporting file, extracted at load, never listed
//   "(External) " name the same as "(Resource) "
//   anything else      a media file: a bare name or a full path
// Prefix tests are case-sensitive and apply at the very start only.
#pragma once

#include <string>
#include <vector>

namespace package {

using MediaList = std::vector<std::string>;

// Fills the list with the keys of the data-file section whose value reads
// true (default 1), in file order; "(Resource) "/"(External) " keys are
// extracted instead of listed.
void BuildMediaList(const std::string& section, MediaList& list);
// Extracts the supporting item a "(Resource) "/"(External) " key names into
// WorkDir (packaged programs only; names that are not plain file names are
// ignored).
void ExtractResourceItem(const std::string& listKey);
// Random permutation in place (seeds the shared generator from the clock).
void ShuffleList(MediaList& list);
// The enabled keys of [feeds], in file order.
void BuildFeedList(MediaList& feedList);
// The feed has a URL and is not switched off in [usefeed].
bool IsFeedEnabled(const std::string& feedName);
// True when the item is usable; `name` becomes the path or URL to use.
bool ResolveMediaItem(std::string& name);
// The name without the prefix when it begins with it, else unchanged; with
// `rewrite`, a stripped name also replaces `name`.
std::string StripItemPrefix(std::string& name, const std::string& prefix, bool rewrite);
// Every "**" replaced by "=".
std::string DecodeItemName(const std::string& name);
// Lower-cased extension ".jpg", ".gif", ".bmp" or ".png".
bool IsImageFileName(const std::string& name);

}  // namespace package
