/*
 * Reads zip archives made in memory: round trips, stored entries, an end record behind a comment,
 * and a table of damaged inputs. The special cases start from an archive made by Create and
 * overwrite header fields in place, at the offsets the zip format gives them. With one entry the
 * layout is a 30-byte local header and the name, the data, a 46-byte directory record and the
 * name, and a 22-byte end record.
 */
#include <gtest/gtest.h>

#include <zlib.h>

#include "package/ZipArchive.h"

using package::ZipArchive;
using package::ZipError;

namespace {

// Zip fields are little-endian: 100 becomes 64 00 00 00 in hex. The four bytes must already exist.
void Put32(std::string& b, size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + size_t(i)] = char((v >> (8 * i)) & 0xFF);
}
// Offset of the first central directory record.
size_t CentralAt(const std::string& zip) { return zip.find(std::string("PK\x01\x02", 4)); }

TEST(ZipArchiveTest, ReadsWhatItWrites) {
  std::string big(200000, 'x');
  for (size_t i = 0; i < big.size(); i += 7) big[i] = char('a' + i % 26);
  ZipArchive zip(ZipArchive::Create({{"a.txt", "hello"}, {"pics/b.jpg", big}, {"empty", ""}}));
  ASSERT_EQ(zip.Entries().size(), 3u);
  EXPECT_EQ(zip.Entries()[1].name, "pics/b.jpg");
  EXPECT_EQ(zip.ExtractToString(zip.Entries()[0]), "hello");
  EXPECT_EQ(zip.ExtractToString(zip.Entries()[1]), big);
  EXPECT_EQ(zip.ExtractToString(zip.Entries()[2]), "");
}

TEST(ZipArchiveTest, ReadsStoredEntriesAndFindsTheEndBehindAComment) {
  std::string zip = ZipArchive::Create({{"s.txt", "stored!"}});
  // Rewrite the entry as stored (method 0) with its raw bytes.
  std::string content = "stored!";
  std::uint32_t crc = std::uint32_t(crc32(0, reinterpret_cast<const Bytef*>(content.data()), uInt(content.size())));
  // 30 header bytes and the 5 of "s.txt" are kept, then come the 7 raw bytes. The new directory
  // therefore starts at 42 and is 46 + 5 = 51 bytes long, as set in the end record below.
  std::string stored = zip.substr(0, 30 + 5) + content;
  stored[8] = 0;
  Put32(stored, 18, std::uint32_t(content.size()));
  std::string central = zip.substr(CentralAt(zip), 46 + 5);
  central[10] = 0;
  Put32(central, 16, crc);
  Put32(central, 20, std::uint32_t(content.size()));
  Put32(central, 42, 0);
  std::string end = zip.substr(zip.size() - 22);
  Put32(end, 12, std::uint32_t(central.size()));
  Put32(end, 16, std::uint32_t(stored.size()));
  end[20] = 3;  // comment length
  ZipArchive archive(stored + central + end + "xyz");
  EXPECT_EQ(archive.ExtractToString(archive.Entries()[0]), "stored!");
}

TEST(ZipArchiveTest, RefusesDamagedAndHostileArchives) {
  const std::string good = ZipArchive::Create({{"a.txt", std::string(5000, 'z')}});
  const size_t central = CentralAt(good);
  struct Case {
    const char* what;
    std::function<void(std::string&)> damage;
    // Where this is false the constructor itself must throw. Where it is true the fault lies in a
    // single entry and shows only when that entry is extracted.
    bool opens;  // the directory still reads; the entry must fail
  } cases[] = {
      {"declared size absurd for the compressed size (bomb)", [&](std::string& z) { Put32(z, central + 24, 0x7FFFFFF0); }, true},
      {"declared size smaller than the data", [&](std::string& z) { Put32(z, central + 24, 100); }, true},
      {"declared size larger than the data", [&](std::string& z) { Put32(z, central + 24, 5001); }, true},
      {"compressed data beyond the archive", [&](std::string& z) { Put32(z, central + 20, 0x00FFFFFF); }, true},
      {"local header offset beyond the archive", [&](std::string& z) { Put32(z, central + 42, 0x7FFFFFFF); }, true},
      {"wrong CRC", [&](std::string& z) { Put32(z, central + 16, 0x12345678); }, true},
      {"encrypted", [&](std::string& z) { z[central + 8] = 1; }, true},
      {"unknown method", [&](std::string& z) { z[central + 10] = 12; }, true},
      {"corrupt deflate data", [&](std::string& z) { for (size_t i = 30 + 5; i < 30 + 5 + 8; ++i) z[i] = char(0xFF); }, true},
      {"directory outside the archive", [&](std::string& z) { Put32(z, z.size() - 22 + 16, 0x7FFFFFFF); }, false},
      {"more entries than the directory holds", [&](std::string& z) { z[z.size() - 22 + 10] = char(200); }, false},
      {"no end record", [&](std::string& z) { z.resize(z.size() - 22); }, false},
      {"truncated", [&](std::string& z) { z.resize(10); }, false},
  };
  for (const Case& c : cases) {
    std::string z = good;
    c.damage(z);
    if (!c.opens) {
      EXPECT_THROW(ZipArchive{z}, ZipError) << c.what;
      continue;
    }
    ZipArchive archive(z);
    size_t produced = 0;
    // A wrong CRC is known only once all the data has passed, so the callback may have received
    // bytes before the exception, and a caller must discard them.
    EXPECT_THROW(archive.Extract(archive.Entries()[0], [&](const char*, size_t n) { produced += n; }), ZipError) << c.what;
    EXPECT_LE(produced, 5000u) << c.what;  // never more than the entry really holds
  }
}

}  // namespace
