// The engine's own reader of ZIP archives: the central directory, stored
// and deflated entries (zlib's raw inflate), CRC-32 checked.
//
// It trusts nothing in the archive. An entry is refused (ZipError) when its
// data would lie outside the archive, when it is encrypted or uses another
// method, when its declared size is absurd for its compressed size (deflate
// cannot expand more than 1032 to 1: a larger ratio is a ZIP bomb), or when
// the data do not inflate to exactly the declared size and CRC. Output is
// streamed to a sink in small pieces and never exceeds the declared size,
// so no entry causes a large allocation. Not supported: ZIP64, multi-disk
// archives.
#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace package {

class ZipError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct ZipEntry {
  std::string name;  // as stored, folders included
  std::uint16_t method = 0;
  std::uint16_t flags = 0;
  std::uint32_t crc = 0;
  std::uint32_t compressedSize = 0;
  std::uint32_t size = 0;
  std::uint32_t localHeaderOffset = 0;
  bool IsFolder() const { return !name.empty() && (name.back() == '/' || name.back() == '\\'); }
};

// Largest expansion deflate can reach, plus room for a tiny entry.
constexpr std::uint64_t kMaxDeflateRatio = 1032;

class ZipArchive {
 public:
  // Reads the central directory of the archive bytes; the archive keeps its
  // own copy. Throws ZipError when no valid directory is found.
  explicit ZipArchive(std::string bytes);

  const std::vector<ZipEntry>& Entries() const { return entries_; }

  using Sink = std::function<void(const char* data, size_t size)>;
  // Streams the entry's content to the sink; throws ZipError as described.
  void Extract(const ZipEntry& entry, const Sink& sink) const;
  // The entry's content in memory (for small entries).
  std::string ExtractToString(const ZipEntry& entry) const;

  // Writes a simple archive: one deflated entry per (name, content) pair.
  // Used by the tools and the tests to make archives the engine reads.
  static std::string Create(const std::vector<std::pair<std::string, std::string>>& files);

 private:
  std::string bytes_;
  std::vector<ZipEntry> entries_;
};

}  // namespace package
