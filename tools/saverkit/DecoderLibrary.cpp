// saverkit build's decoder library: a saver whose music list holds an MP3
// file carries the MPEG decoder library that matches its engine, as the
// item "MPEGDLL.DLL", so that the packaged saver finds it wherever it runs.
//
// The library is looked for beside the engine file: "MPEGDLL.DLL" for a
// Windows engine (of the engine's bitness), "libmpegdll.so" for a Linux
// one; for a Linux engine also in the installed engine's own library folder
// (where the package puts it). A missing or mismatched library is left
// out: the saver's MP3 songs then sound through the file player when the
// data file says so (MediaPlayerMp3=1), and otherwise only where the engine
// that runs the saver has a decoder library of its own; saverkit warns.
#include "DecoderLibrary.h"

#include <cstdio>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <fstream>
#include <random>

#include "package/MediaLists.h"
#include "platform/Paths.h"
#include "platform/Service.h"
#include "util/Files.h"
#include "util/IniDocument.h"
#include "util/Text.h"

namespace saverkit {
namespace {

// "pe32", "pe64", "elf64", "elf32" or "" for a program file's kind.
std::string BinaryKind(const std::string& path) {
  std::ifstream f(util::PathOf(path), std::ios::binary);
  std::string head(4096, '\0');
  f.read(head.data(), std::streamsize(head.size()));
  head.resize(size_t(f.gcount()));
  if (head.size() >= 5 && head.compare(0, 4, "\x7f" "ELF") == 0) return head[4] == 2 ? "elf64" : "elf32";
  if (head.size() < 0x40 || head.compare(0, 2, "MZ") != 0) return "";
  std::uint32_t pe = std::uint8_t(head[0x3C]) | std::uint8_t(head[0x3D]) << 8 | std::uint8_t(head[0x3E]) << 16 |
                     std::uint32_t(std::uint8_t(head[0x3F])) << 24;
  if (pe + 26 > head.size() || head.compare(pe, 4, std::string("PE\0\0", 4)) != 0) return "";
  std::uint16_t magic = std::uint16_t(std::uint8_t(head[pe + 24]) | std::uint8_t(head[pe + 25]) << 8);
  return magic == 0x20B ? "pe64" : magic == 0x10B ? "pe32" : "";
}

bool MusicListHoldsMp3(const std::string& dataPath) {
  util::IniDocument data;
  data.LoadFromFile(dataPath);
  for (const std::string& key : data.Keys("Music")) {
    if (!data.ReadBool("Music", key, true)) continue;
    std::string name = package::DecodeItemName(key);
    if (util::UpperCase(util::ExtractFileExt(name)) == ".MP3") return true;
  }
  return false;
}

}  // namespace

ScratchFolder::ScratchFolder() {
  std::error_code ec;
  auto base = std::filesystem::temp_directory_path(ec);
  for (int i = 0; i < 1000 && path.empty(); ++i) {
    auto candidate = base / ("saverkit-" + std::to_string(std::random_device{}()));
    if (std::filesystem::create_directory(candidate, ec)) path = util::Utf8Of(candidate);
  }
}

ScratchFolder::~ScratchFolder() {
  std::error_code ec;
  if (!path.empty()) std::filesystem::remove_all(util::PathOf(path), ec);
}

std::string DecoderLibraryFor(const std::string& enginePath) {
  std::string kind = BinaryKind(enginePath);
  if (kind.empty()) return "";
  std::string name = kind.starts_with("pe") ? "MPEGDLL.DLL" : "libmpegdll.so";
  std::vector<std::string> folders = {util::ExtractFilePath(enginePath)};
  if (kind.starts_with("elf") && platform::Service<platform::Paths>::Installed()) {
    std::string own = platform::Service<platform::Paths>::Get().EngineLibraryDir();
    if (!own.empty()) folders.push_back(own);
  }
  for (const std::string& folder : folders) {
    std::string candidate = folder + name;
    if (util::FileExists(candidate) && BinaryKind(candidate) == kind) return candidate;
  }
  return "";
}

std::string Mp3Warning(const std::string& enginePath, const std::string& dataPath,
                       const std::vector<package::PackageSource>& items) {
  if (!MusicListHoldsMp3(dataPath)) return "";
  for (const auto& item : items)
    if (util::EqualsNoCase(util::ExtractFileName(item.path), "MPEGDLL.DLL")) return "";  // the author brought one
  if (!DecoderLibraryFor(enginePath).empty()) return "";
  util::IniDocument data;
  data.LoadFromFile(dataPath);
  if (data.ReadBool("Set", "MediaPlayerMp3", true)) return "";  // the file player plays them
  return "the music list holds MP3 songs for the decoder library (MediaPlayerMp3=0), but there is no decoder "
         "library for this engine (beside it or in the engine's library folder): the saver carries none, so its "
         "MP3 songs stay silent wherever the engine that runs it has no decoder library of its own";
}

void AddDecoderLibrary(const std::string& enginePath, const std::string& dataPath, const std::string& scratchFolder,
                       std::vector<package::PackageSource>& items) {
  if (!MusicListHoldsMp3(dataPath)) return;
  for (const auto& item : items)
    if (util::EqualsNoCase(util::ExtractFileName(item.path), "MPEGDLL.DLL")) return;  // the author brought one
  std::string library = DecoderLibraryFor(enginePath);
  if (library.empty()) return;  // Mp3Warning has said what follows
  if (scratchFolder.empty()) throw std::runtime_error("no scratch folder for the decoder library");
  std::string item = util::IncludeTrailingDelimiter(scratchFolder) + "MPEGDLL.DLL";
  std::filesystem::copy_file(util::PathOf(library), util::PathOf(item),
                             std::filesystem::copy_options::overwrite_existing);
  items.push_back({item, true});
}

}  // namespace saverkit
