#include "PeImage.h"

namespace saverkit {

const char kSignedEngineWarning[] =
    "the engine carries an Authenticode signature, which the saver built from it will not: the appended package "
    "invalidates it. Build the saver from an unsigned engine and sign the finished saver (see the README)";

namespace {

std::uint32_t Le(std::string_view b, std::size_t at, int bytes) {
  std::uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[at + std::size_t(i)]);
  return v;
}

}  // namespace

std::uint32_t PeSignatureSize(std::string_view b) {
  if (b.size() < 0x40 || b.substr(0, 2) != "MZ") return 0;
  const std::size_t pe = Le(b, 0x3C, 4);
  // Signature, file header (20 bytes), then the optional header's magic.
  if (pe > b.size() || b.size() - pe < 24 + 2 || b.substr(pe, 4) != std::string_view("PE\0\0", 4)) return 0;
  const std::size_t optional = pe + 24;
  const std::uint32_t magic = Le(b, optional, 2);
  // The count of data directories and the first of them, for 32-bit
  // (PE32) and 64-bit (PE32+) programs.
  std::size_t countAt = 0, directories = 0;
  if (magic == 0x10B) {
    countAt = optional + 92;
    directories = optional + 96;
  } else if (magic == 0x20B) {
    countAt = optional + 108;
    directories = optional + 112;
  } else {
    return 0;
  }
  constexpr std::size_t kSecurity = 4;  // the fifth directory
  const std::size_t entry = directories + kSecurity * 8;
  if (b.size() < entry + 8 || Le(b, countAt, 4) <= kSecurity) return 0;
  // Unlike the other directories, this one gives a file offset.
  const std::uint32_t offset = Le(b, entry, 4);
  const std::uint32_t size = Le(b, entry + 4, 4);
  if (offset == 0 || size == 0 || offset > b.size() || size > b.size() - offset) return 0;
  return size;
}

}  // namespace saverkit
