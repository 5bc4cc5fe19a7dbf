/*
 * Reads and writes ZIP archives held in memory as one string. The constructor finds the end
 * record, follows it to the central directory and turns that into entries; Extract later uses an
 * entry's offset to reach its local header and data in the same bytes. Extraction passes the
 * content to a sink piece by piece, and ExtractToString is a sink that appends. Create goes the
 * other way, building local records and directory side by side and joining them at the end.
 */
#include "package/ZipArchive.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace package {
namespace {
// Signatures as U32 reads them: 0x04034b50 lies in the archive as the bytes 50 4b 03 04.
constexpr std::uint32_t kLocalSig = 0x04034b50;
constexpr std::uint32_t kCentralSig = 0x02014b50;
constexpr std::uint32_t kEndSig = 0x06054b50;
// Sizes of the fixed parts only; names, extra fields and comments follow them and are added from
// the length fields.
constexpr size_t kEndSize = 22;
constexpr size_t kCentralSize = 46;
constexpr size_t kLocalSize = 30;

// Little-endian, so bytes 34 12 give 0x1234. The casts keep a signed char of 0x80 or more from
// being sign-extended. Callers check the range first; nothing is checked here.
std::uint16_t U16(const std::string& b, size_t at) {
  return std::uint16_t(std::uint8_t(b[at]) | (std::uint8_t(b[at + 1]) << 8));
}
std::uint32_t U32(const std::string& b, size_t at) {
  return std::uint32_t(U16(b, at)) | (std::uint32_t(U16(b, at + 2)) << 16);
}
void Put16(std::string& b, std::uint32_t v) {
  b += char(v & 0xFF);
  b += char((v >> 8) & 0xFF);
}
void Put32(std::string& b, std::uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}
}  // namespace

ZipArchive::ZipArchive(std::string bytes) : bytes_(std::move(bytes)) {
  const std::string& b = bytes_;
  if (b.size() < kEndSize) throw ZipError("not a ZIP archive: too short");
  // The end record is the last thing in the archive, possibly followed by a
  // comment of at most 65535 bytes: search backwards for one whose comment
  // reaches exactly to the end, else take the last signature found.
  size_t end = std::string::npos, fallback = std::string::npos;
  // The end record can start no earlier than its own size plus the longest comment before the end:
  // in 100000 bytes, no lower than 34443.
  size_t lowest = b.size() > kEndSize + 0xFFFF ? b.size() - kEndSize - 0xFFFF : 0;
  // The decrement happens inside the test, so the first position tried is size - 22 and the last
  // is lowest itself, even when that is 0.
  for (size_t at = b.size() - kEndSize + 1; at-- > lowest;) {
    if (U32(b, at) != kEndSig) continue;
    if (fallback == std::string::npos) fallback = at;
    if (at + kEndSize + U16(b, at + 20) == b.size()) {
      end = at;
      break;
    }
  }
  if (end == std::string::npos) end = fallback;
  if (end == std::string::npos) throw ZipError("not a ZIP archive: no end record");

  std::uint32_t count = U16(b, end + 10);
  std::uint32_t dirSize = U32(b, end + 12);
  std::uint32_t dirOffset = U32(b, end + 16);
  if (U16(b, end + 4) != 0 || U16(b, end + 6) != 0) throw ZipError("multi-disk archives are not supported");
  // Added in 64 bits because two 32-bit values could wrap and pass. The directory must finish
  // before the end record starts.
  if (std::uint64_t(dirOffset) + dirSize > end) throw ZipError("central directory outside the archive");
  // An entry takes at least 46 bytes, so 10 entries need 460. Checked before the reserve below,
  // which relies on the count.
  if (std::uint64_t(count) * kCentralSize > dirSize) throw ZipError("central directory too small for its entries");

  entries_.reserve(count);
  size_t at = dirOffset;
  const size_t dirEnd = size_t(dirOffset) + dirSize;
  for (std::uint32_t i = 0; i < count; ++i) {
    // The fixed part must fit before any of its fields is read; the variable lengths are checked
    // separately once known.
    if (at + kCentralSize > dirEnd || U32(b, at) != kCentralSig) throw ZipError("damaged central directory");
    ZipEntry e;
    e.flags = U16(b, at + 8);
    e.method = U16(b, at + 10);
    e.crc = U32(b, at + 16);
    e.compressedSize = U32(b, at + 20);
    e.size = U32(b, at + 24);
    size_t nameLen = U16(b, at + 28), extraLen = U16(b, at + 30), commentLen = U16(b, at + 32);
    e.localHeaderOffset = U32(b, at + 42);
    if (at + kCentralSize + nameLen + extraLen + commentLen > dirEnd) throw ZipError("damaged central directory");
    e.name = b.substr(at + kCentralSize, nameLen);
    at += kCentralSize + nameLen + extraLen + commentLen;
    entries_.push_back(std::move(e));
  }
}

// A deflated entry's final size and CRC are known only after its pieces went to the sink, so a
// sink must discard what it got if this throws. A stored entry is checked before the first piece.
void ZipArchive::Extract(const ZipEntry& e, const Sink& sink) const {
  const std::string& b = bytes_;
  if (e.flags & 1) throw ZipError("encrypted entry: " + e.name);
  if (e.compressedSize == 0xFFFFFFFFu || e.size == 0xFFFFFFFFu) throw ZipError("ZIP64 entry: " + e.name);
  if (std::uint64_t(e.localHeaderOffset) + kLocalSize > b.size() || U32(b, e.localHeaderOffset) != kLocalSig)
    throw ZipError("damaged local header: " + e.name);
  // Name and extra lengths come from the local header, since its extra field may differ from the
  // directory's. A header at 100 with a 5-byte name and no extra puts the data at 135.
  std::uint64_t dataStart =
      std::uint64_t(e.localHeaderOffset) + kLocalSize + U16(b, e.localHeaderOffset + 26) + U16(b, e.localHeaderOffset + 28);
  if (dataStart + e.compressedSize > b.size()) throw ZipError("entry data outside the archive: " + e.name);
  const char* data = b.data() + dataStart;

  if (e.method == 0) {
    // The range check above covered compressedSize, while the code below reads size bytes;
    // equality makes that check hold for both.
    if (e.size != e.compressedSize) throw ZipError("stored entry with two sizes: " + e.name);
    if (crc32(0L, reinterpret_cast<const Bytef*>(data), e.size) != e.crc) throw ZipError("CRC error: " + e.name);
    for (std::uint32_t done = 0; done < e.size;) {
      std::uint32_t n = std::min<std::uint32_t>(e.size - done, 1u << 20);
      sink(data + done, n);
      done += n;
    }
    return;
  }
  if (e.method != 8) throw ZipError("unsupported compression method: " + e.name);
  // Ten compressed bytes may declare at most 10 * 1032 + 1024 = 11344 bytes.
  if (std::uint64_t(e.size) > std::uint64_t(e.compressedSize) * kMaxDeflateRatio + 1024)
    throw ZipError("declared size is impossible for the compressed size: " + e.name);

  z_stream z{};
  // Negative window bits select raw deflate, without zlib header or checksum, so the CRC is
  // computed here.
  if (inflateInit2(&z, -MAX_WBITS) != Z_OK) throw ZipError("inflate failed to start");
  // Releases the inflate state on every way out, including an exception from the sink.
  std::unique_ptr<z_stream, int (*)(z_stream*)> guard(&z, inflateEnd);
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
  z.avail_in = e.compressedSize;
  char out[64 * 1024];
  std::uint64_t total = 0;
  uLong crc = crc32(0L, Z_NULL, 0);
  for (;;) {
    z.next_out = reinterpret_cast<Bytef*>(out);
    z.avail_out = sizeof out;
    int rc = inflate(&z, Z_NO_FLUSH);
    size_t produced = sizeof out - z.avail_out;
    total += produced;
    // Tested before the sink call, so the piece that crosses the declared size is never delivered.
    if (total > e.size) throw ZipError("entry inflates beyond its declared size: " + e.name);
    if (produced) {
      crc = crc32(crc, reinterpret_cast<const Bytef*>(out), uInt(produced));
      sink(out, produced);
    }
    if (rc == Z_STREAM_END) break;
    if (rc != Z_OK && !(rc == Z_BUF_ERROR && produced)) throw ZipError("damaged deflate data: " + e.name);
    if (produced == 0 && z.avail_in == 0) throw ZipError("truncated deflate data: " + e.name);
  }
  if (total != e.size) throw ZipError("entry shorter than its declared size: " + e.name);
  if (crc != e.crc) throw ZipError("CRC error: " + e.name);
}

std::string ZipArchive::ExtractToString(const ZipEntry& entry) const {
  std::string out;
  Extract(entry, [&](const char* d, size_t n) { out.append(d, n); });
  return out;
}

std::string ZipArchive::Create(const std::vector<std::pair<std::string, std::string>>& files) {
  std::string archive, directory;
  for (const auto& [name, content] : files) {
    // Room for the worst case, because deflate is called once with Z_FINISH and must end the
    // stream in that call.
    uLong bound = compressBound(uLong(content.size()));
    std::string packed(bound, '\0');
    z_stream z{};
    if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
      throw ZipError("deflate failed to start");
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(content.data()));
    z.avail_in = uInt(content.size());
    z.next_out = reinterpret_cast<Bytef*>(packed.data());
    z.avail_out = uInt(packed.size());
    int rc = deflate(&z, Z_FINISH);
    packed.resize(z.total_out);
    // Runs before rc is tested so that a failure frees the state too.
    deflateEnd(&z);
    if (rc != Z_STREAM_END) throw ZipError("deflate failed");
    std::uint32_t crc = std::uint32_t(crc32(0L, reinterpret_cast<const Bytef*>(content.data()), uInt(content.size())));
    // Taken before the header is appended: the first entry gets 0, and after a 5-byte name with 20
    // packed bytes the next gets 30 + 5 + 20 = 55.
    std::uint32_t offset = std::uint32_t(archive.size());

    Put32(archive, kLocalSig);
    Put16(archive, 20);  // version needed
    Put16(archive, 0);   // flags
    Put16(archive, 8);   // deflate
    Put16(archive, 0);   // time
    Put16(archive, 0x21);  // date 1980-01-01
    Put32(archive, crc);
    Put32(archive, std::uint32_t(packed.size()));
    Put32(archive, std::uint32_t(content.size()));
    Put16(archive, std::uint32_t(name.size()));
    Put16(archive, 0);
    archive += name;
    archive += packed;

    Put32(directory, kCentralSig);
    Put16(directory, 20);  // made by
    Put16(directory, 20);
    Put16(directory, 0);
    Put16(directory, 8);
    Put16(directory, 0);
    Put16(directory, 0x21);
    Put32(directory, crc);
    Put32(directory, std::uint32_t(packed.size()));
    Put32(directory, std::uint32_t(content.size()));
    Put16(directory, std::uint32_t(name.size()));
    Put16(directory, 0);  // extra
    Put16(directory, 0);  // comment
    Put16(directory, 0);  // disk
    Put16(directory, 0);  // internal attributes
    Put32(directory, 0x20);  // external attributes: archive
    Put32(directory, offset);
    directory += name;
  }
  // Must be read before the directory is appended, as it is where the directory starts.
  std::uint32_t dirOffset = std::uint32_t(archive.size());
  archive += directory;
  Put32(archive, kEndSig);
  Put16(archive, 0);
  Put16(archive, 0);
  Put16(archive, std::uint32_t(files.size()));
  Put16(archive, std::uint32_t(files.size()));
  Put32(archive, std::uint32_t(directory.size()));
  Put32(archive, dirOffset);
  // No archive comment, so the constructor's search matches at its first position.
  Put16(archive, 0);
  return archive;
}

}  // namespace package
