#include "package/Package.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "package/WorkingFolders.h"
#include "package/ZipArchive.h"
#include "platform/Paths.h"
#include "platform/Service.h"
#include "util/Files.h"
#include "util/Text.h"

namespace package {
namespace {
// PackageStream: the program's own file, open for the whole run of a
// packaged program.
std::unique_ptr<std::ifstream>& PackageStream() {
  static std::unique_ptr<std::ifstream> stream;
  return stream;
}
std::uint64_t& PackageSize() {
  static std::uint64_t size = 0;
  return size;
}

// Writes the entry next to its final name first, so that a failed entry
// never leaves a partial file under the name callers look for.
void WriteEntry(const ZipArchive& zip, const ZipEntry& entry, const std::string& path, std::uint64_t& budget) {
  std::string temp = path + ".part~";
  {
    std::ofstream out(util::PathOf(temp), std::ios::binary | std::ios::trunc);
    if (!out) throw ZipError("cannot create " + temp);
    try {
      zip.Extract(entry, [&](const char* data, size_t size) {
        if (size > budget) throw ZipError("archive expands beyond any plausible size: " + entry.name);
        budget -= size;
        out.write(data, std::streamsize(size));
        if (!out) throw ZipError("cannot write " + temp);
      });
      out.close();
      if (!out) throw ZipError("cannot write " + temp);
    } catch (...) {
      out.close();
      util::DeleteFileQuiet(temp);
      throw;
    }
  }
  util::ResetFileAttributes(path);
  if (!util::RenameFile(temp, path)) {
    util::DeleteFileQuiet(temp);
    throw ZipError("cannot replace " + path);
  }
}
}  // namespace

util::IniDocument& SaverDataFile() {
  static util::IniDocument doc;
  return doc;
}

PackageTail ReadPackageTail(std::string_view tail) {
  PackageTail result;
  size_t marker = tail.find(kPackageMarker);
  if (marker == std::string_view::npos) return result;
  result.marker = true;
  std::string_view rest = tail.substr(marker + kPackageMarker.size());
  size_t sep = rest.find(kNameSeparator);
  if (sep == std::string_view::npos) return result;
  std::string_view name = rest.substr(0, sep);
  if (!util::IsPlainFileName(name)) return result;
  result.readable = true;
  result.dataFileName = std::string(name);
  result.archive = std::string(rest.substr(sep + kNameSeparator.size()));
  return result;
}

void OpenPackage() {
  ClosePackage();
  IsPackaged = false;
  DirectPlay = false;
  std::string program = platform::Service<platform::Paths>::Get().ProgramPath();

  auto stream = std::make_unique<std::ifstream>(util::PathOf(program), std::ios::binary);
  if (!*stream) return;
  stream->seekg(0, std::ios::end);
  std::streamoff size = stream->tellg();
  if (size <= 0) return;
  std::streamoff tailSize = std::min<std::streamoff>(size, std::streamoff(kPackageTailSize));
  std::string tail(size_t(tailSize), '\0');
  stream->seekg(size - tailSize);
  if (!stream->read(tail.data(), tailSize)) return;

  PackageTail found = ReadPackageTail(tail);
  // Without a private working folder nothing may be unpacked: the program
  // then runs as if it carried no package.
  if (!found.marker || WorkDir.empty()) return;

  IsPackaged = true;
  DirectPlay = util::UpperCase(util::ExtractFileExt(program)) == ".EXE";
  PackageStream() = std::move(stream);
  PackageSize() = std::uint64_t(size);
  DataFilePath.clear();
  if (!found.readable) return;  // no usable data file: default settings

  std::string dataFile = WorkDir + found.dataFileName;
  // A stale copy from an earlier run must not stand in for a damaged archive.
  util::DeleteFileQuiet(dataFile);
  // A copy that could not be written whole (a full disk) goes at once.
  if (!found.archive.empty() && !util::WriteFileBytes(dataFile + "~", found.archive))
    util::DeleteFileQuiet(dataFile + "~");
  try {
    UnzipFile(dataFile + "~", "");
  } catch (const std::exception&) {
    // A damaged data-file archive: whatever did not unpack is missing.
  }
  DataFilePath = dataFile;
}

void ClosePackage() {
  PackageStream().reset();
  PackageSize() = 0;
}

void UnzipFile(const std::string& archivePath, const std::string& destFolder) {
  std::string folder = destFolder.empty() ? WorkDir : util::IncludeTrailingDelimiter(destFolder);
  if (folder.empty()) throw ZipError("no folder to unpack into");
  std::string bytes;
  if (!util::ReadFileBytes(archivePath, bytes)) throw ZipError("cannot read " + archivePath);
  // Every entry together may not expand further than deflate can: entries
  // sharing the same compressed data would otherwise multiply the output.
  std::uint64_t budget = std::uint64_t(bytes.size()) * kMaxDeflateRatio + (1u << 20);
  ZipArchive zip(std::move(bytes));
  util::ForceDirectories(folder);
  std::string firstError;
  for (const ZipEntry& entry : zip.Entries()) {
    if (entry.IsFolder()) continue;
    std::string name = util::ExtractFileName(entry.name);
    if (!util::IsPlainFileName(name)) continue;  // never outside the folder
    try {
      WriteEntry(zip, entry, folder + name, budget);
    } catch (const std::exception& e) {
      if (firstError.empty()) firstError = e.what();
    }
  }
  if (!firstError.empty()) throw ZipError(firstError);
}

namespace {
// Copies [start, end) of the program file to `path` in bounded chunks,
// under the temporary name `path` + "~", renamed when whole. A failed write
// (a full disk, a file-size limit) or a stop request removes the partial
// file and throws; `path` itself is never left half written.
void CopyRawItem(std::ifstream& stream, std::int64_t start, std::int64_t end, const std::string& path,
                 const std::string& itemKey, const std::function<bool()>& stop) {
  std::string temp = path + "~";
  util::ResetFileAttributes(temp);
  util::DeleteFileQuiet(temp);
  std::vector<char> chunk(std::size_t(std::min<std::int64_t>(end - start, kExtractChunkSize)));
  {
    std::ofstream out(util::PathOf(temp), std::ios::binary | std::ios::trunc);
    if (!out) throw ZipError("cannot create " + temp);
    auto failed = [&](const std::string& why) {
      out.close();
      util::DeleteFileQuiet(temp);
      return ZipError(why);
    };
    stream.clear();
    stream.seekg(std::streamoff(start));
    for (std::int64_t at = start; at < end;) {
      if (stop && stop()) throw failed("extraction stopped: " + itemKey);
      std::size_t n = std::size_t(std::min<std::int64_t>(end - at, std::int64_t(chunk.size())));
      if (!stream.read(chunk.data(), std::streamsize(n))) throw failed("cannot read item " + itemKey);
      out.write(chunk.data(), std::streamsize(n));
      if (!out) throw failed("cannot write " + temp);
      at += std::int64_t(n);
    }
    out.close();
    if (!out) throw failed("cannot write " + temp);
  }
  util::ResetFileAttributes(path);
  if (!util::RenameFile(temp, path)) {
    util::DeleteFileQuiet(temp);
    throw ZipError("cannot replace " + path);
  }
}
}  // namespace

ExtractionJob PrepareItemExtraction(const std::string& itemKey, const std::string& destPath,
                                    const std::string& unzipFolder) {
  util::IniDocument& data = SaverDataFile();
  std::int64_t start = data.ReadInteger("zippos", itemKey + "_1", 0);
  std::int64_t end = data.ReadInteger("zippos", itemKey + "_2", 0);
  if (start == 0 || end == 0) return {};
  if (start < 0 || end <= start || std::uint64_t(end) > PackageSize()) return {};  // the item counts as missing
  if (!util::IsPlainFileName(util::ExtractFileName(destPath))) return {};
  std::ifstream* stream = PackageStream().get();
  if (!stream) return {};

  if (data.ReadBool("notzip", itemKey, false)) {
    return [stream, start, end, destPath, itemKey](const std::function<bool()>& stop) {
      CopyRawItem(*stream, start, end, destPath, itemKey, stop);
    };
  }
  // A zipped item: its archive goes to destPath + "~" (whole, or not at
  // all), and its entries are unpacked from there.
  return [stream, start, end, destPath, itemKey, unzipFolder](const std::function<bool()>& stop) {
    std::string copy = destPath + "~";
    CopyRawItem(*stream, start, end, copy, itemKey, stop);
    try {
      UnzipFile(copy, unzipFolder);
    } catch (...) {
      util::DeleteFileQuiet(copy);
      throw;
    }
  };
}

void ExtractItem(const std::string& itemKey, const std::string& destPath, const std::string& unzipFolder) {
  if (ExtractionJob job = PrepareItemExtraction(itemKey, destPath, unzipFolder)) job(ExtractionStopRequested);
}

}  // namespace package
