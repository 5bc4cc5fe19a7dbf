// The package appended to a saver's program file, and its reader.
//
// Layout, in file order: the engine's program image; the items back to back
// (each raw or as a ZIP archive, no headers); the marker "#sevrin#"; the data
// file's name; "**"; a ZIP archive holding the data file. Marker, name,
// separator and archive lie within the last 150000 bytes. Where each item
// lies is told by the data file: [zippos] "<key>_1" (first byte) and
// "<key>_2" (just past the last byte), absolute file offsets; [notzip]
// "<key>" true marks a raw item.
//
// Nothing read from a package is trusted: names must be plain file names,
// offsets must lie inside the file, archives are read by ZipArchive.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "util/IniDocument.h"

namespace package {

constexpr std::size_t kPackageTailSize = 150000;
inline constexpr std::string_view kPackageMarker = "#sevrin#";
inline constexpr std::string_view kNameSeparator = "**";

// The program carries a package (the marker was found).
inline bool IsPackaged = false;
// A packaged program whose extension, upper-cased, is ".EXE": it plays at once.
inline bool DirectPlay = false;

// The data file object: the in-memory copy of the data file at
// DataFilePath, opened once by the settings load and kept for the run.
util::IniDocument& SaverDataFile();

// What the tail of a program file says.
struct PackageTail {
  bool marker = false;       // "#sevrin#" occurs
  bool readable = false;     // ... followed by a plain data file name and "**"
  std::string dataFileName;  // valid when readable
  std::string archive;       // the bytes after "**" (valid when readable)
};
// Parses the last bytes of a program file (pure; the marker's first
// occurrence counts).
PackageTail ReadPackageTail(std::string_view tail);

// Opens the program's own file, reads its tail and, for a packaged program,
// unpacks the data file into WorkDir and sets DataFilePath. A damaged
// archive or a data file name that is not a plain file name leaves the
// program packaged but without a data file (it runs on default settings).
// A refused WorkDir makes the program run as if unpackaged.
void OpenPackage();
// Closes the program file; the next OpenPackage starts afresh.
void ClosePackage();

// The most an extraction holds in memory at once.
constexpr std::int64_t kExtractChunkSize = 1 << 20;
// Asked between two chunks of an extraction: true stops it (the run is
// ending). Set by the program's start-up; empty in tools and tests.
inline std::function<bool()> ExtractionStopRequested;

// Extracts every entry of the archive file into the folder ("" = WorkDir),
// each under the file-name part of its stored name, replacing existing
// files. Entries whose names are not plain file names are skipped. Throws
// ZipError for an unreadable archive or when an entry fails; the entries
// before it are kept.
void UnzipFile(const std::string& archivePath, const std::string& destFolder);

// Copies the packaged item to `destPath` (raw items) or unpacks it into
// `unzipFolder` ("" = WorkDir) (zipped items, whose archive stays in
// `destPath` + "~"). The bytes are copied in chunks of kExtractChunkSize
// under a temporary name that is renamed when whole; a failed or stopped
// copy leaves no partial file behind and throws. Does nothing when the item's offsets are missing, 0, not
// increasing or beyond the end of the program file, or when the file-name
// part of `destPath` is not a plain file name. Other errors propagate.
void ExtractItem(const std::string& itemKey, const std::string& destPath, const std::string& unzipFolder);

// ExtractItem in two steps: the data file is read here, on the calling
// thread; the job that comes back copies (and unpacks) the item on any
// thread, asking `stop` between two chunks. Empty when ExtractItem would
// do nothing. The job reads the program file through the package's one
// stream: no two jobs run at once, and none while ClosePackage runs.
using ExtractionJob = std::function<void(const std::function<bool()>& stop)>;
ExtractionJob PrepareItemExtraction(const std::string& itemKey, const std::string& destPath,
                                    const std::string& unzipFolder);

}  // namespace package
