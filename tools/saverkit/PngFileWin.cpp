// PNG for saverkit on Windows, where libpng is not at hand: frames are
// written by a small writer over zlib (8-bit RGB, no filtering, one IDAT),
// and pictures are read with the Windows Imaging Component, which accepts
// every PNG variant. Alpha is flattened onto black, as the libpng reader
// does.
#ifdef _WIN32

#include "PngFile.h"

#include <windows.h>
#include <wincodec.h>
#include <zlib.h>

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <vector>

#undef RGB

namespace saverkit {
namespace {

// Most significant byte first, as PNG stores its numbers: 640 becomes 00 00 02 80.
void PutU32(std::vector<unsigned char>& out, std::uint32_t v) {
  out.push_back(static_cast<unsigned char>(v >> 24));
  out.push_back(static_cast<unsigned char>(v >> 16));
  out.push_back(static_cast<unsigned char>(v >> 8));
  out.push_back(static_cast<unsigned char>(v));
}

void PutChunk(std::vector<unsigned char>& out, const char type[4], const unsigned char* data, std::size_t size) {
  PutU32(out, std::uint32_t(size));
  // Taken after the length, because a chunk's checksum covers its type and data but not its
  // length. IEND has no data, so its length is 0 and its checksum covers just the four type
  // letters.
  const std::size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  if (size) out.insert(out.end(), data, data + size);
  uLong crc = crc32(0L, Z_NULL, 0);
  crc = crc32(crc, out.data() + start, uInt(out.size() - start));
  PutU32(out, std::uint32_t(crc));
}

std::wstring Wide(const std::string& utf8) {
  // With -1 as the length, the count includes the terminator: "a.png" gives 6, and the resize
  // below cuts the string to 5. If the conversion fails, the count is 0 and the result is an empty
  // string.
  int n = MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, nullptr, 0);
  std::wstring w(n > 0 ? std::size_t(n) : 1, L'\0');
  if (n > 0) MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, w.data(), n);
  w.resize(w.empty() ? 0 : w.size() - 1);
  return w;
}

// COM objects are freed through Release, not delete; this lets unique_ptr own them, also when
// Check throws.
template <class T>
struct Releaser {
  void operator()(T* p) const {
    if (p) p->Release();
  }
};
template <class T>
using Com = std::unique_ptr<T, Releaser<T>>;

void Check(HRESULT hr, const std::string& what) {
  if (FAILED(hr)) {
    char code[16];
    std::snprintf(code, sizeof code, "%08lx", static_cast<unsigned long>(hr));
    throw std::runtime_error("PNG: " + what + " (0x" + code + ")");
  }
}

}  // namespace

// Builds the whole file in memory before opening the target, so a failed compression leaves an
// existing file untouched.
void WritePng(const gfx::Bitmap& bitmap, const std::string& path) {
  if (bitmap.Empty()) throw std::runtime_error("cannot write an empty picture to " + path);
  const int w = bitmap.Width(), h = bitmap.Height();
  // Rows of filter type 0 followed by R, G, B.
  std::vector<unsigned char> raw(std::size_t(h) * (std::size_t(w) * 3 + 1));
  // Walks through the whole buffer: a 2 by 2 picture takes 2 * (1 + 6) = 14 bytes.
  unsigned char* p = raw.data();
  for (int y = 0; y < h; ++y) {
    *p++ = 0;
    // Fetched anew for each row, so the bitmap's rows need not follow each other directly in
    // memory.
    const std::uint8_t* s = bitmap.Row(y);
    for (int x = 0; x < w; ++x, s += 3) {
      *p++ = s[2];
      *p++ = s[1];
      *p++ = s[0];
    }
  }
  // The worst-case size goes in as the capacity, and compress2 replaces it with the real length.
  // The IDAT chunk therefore uses packedSize, not the size of the vector.
  uLongf packedSize = compressBound(uLong(raw.size()));
  std::vector<unsigned char> packed(packedSize);
  if (compress2(packed.data(), &packedSize, raw.data(), uLong(raw.size()), 6) != Z_OK)
    throw std::runtime_error("PNG: compression failed for " + path);

  std::vector<unsigned char> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<unsigned char> ihdr;
  PutU32(ihdr, std::uint32_t(w));
  PutU32(ihdr, std::uint32_t(h));
  ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});  // 8-bit RGB, deflate, no filter choice, no interlace
  PutChunk(out, "IHDR", ihdr.data(), ihdr.size());
  PutChunk(out, "IDAT", packed.data(), packedSize);
  PutChunk(out, "IEND", nullptr, 0);

  FILE* f = _wfopen(Wide(path).c_str(), L"wb");
  if (!f) throw std::runtime_error("cannot write " + path);
  const bool ok = std::fwrite(out.data(), 1, out.size(), f) == out.size();
  // fclose comes first in the condition so that the file is closed even after a short write. Its
  // result counts because buffered data may fail to reach the disk only then.
  if (std::fclose(f) != 0 || !ok) throw std::runtime_error("cannot write " + path);
}

gfx::Bitmap ReadPng(const std::string& path) {
  const HRESULT init = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  // Declared before the COM pointers, so it is destroyed after them: every object is released
  // before CoUninitialize. Each successful initialization, S_FALSE included, needs its own
  // CoUninitialize; a failed one must have none.
  struct ComScope {
    HRESULT hr;
    ~ComScope() {
      if (SUCCEEDED(hr)) CoUninitialize();
    }
  } scope{init};
  // The raw pointer gets its owner only after Check has passed, a pattern repeated for the
  // decoder, frame and converter.
  IWICImagingFactory* rawFactory = nullptr;
  Check(CoCreateInstance(CLSID_WICImagingFactory1, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                         reinterpret_cast<void**>(&rawFactory)),
        "no imaging factory");
  Com<IWICImagingFactory> factory(rawFactory);
  IWICBitmapDecoder* rawDecoder = nullptr;
  Check(factory->CreateDecoderFromFilename(Wide(path).c_str(), nullptr, GENERIC_READ,
                                           WICDecodeMetadataCacheOnDemand, &rawDecoder),
        "cannot read " + path);
  Com<IWICBitmapDecoder> decoder(rawDecoder);
  GUID container{};
  Check(decoder->GetContainerFormat(&container), "cannot read " + path);
  // The imaging component also opens other formats, such as JPEG; this keeps the function to PNG.
  if (!IsEqualGUID(container, GUID_ContainerFormatPng)) throw std::runtime_error("PNG: not a PNG file: " + path);
  IWICBitmapFrameDecode* rawFrame = nullptr;
  Check(decoder->GetFrame(0, &rawFrame), "cannot read " + path);
  Com<IWICBitmapFrameDecode> frame(rawFrame);
  IWICFormatConverter* rawConverter = nullptr;
  Check(factory->CreateFormatConverter(&rawConverter), "no pixel converter");
  Com<IWICFormatConverter> converter(rawConverter);
  // This format keeps colour and alpha separate, not premultiplied, which the blending below
  // relies on.
  Check(converter->Initialize(frame.get(), GUID_WICPixelFormat32bppBGRA, WICBitmapDitherTypeNone, nullptr, 0.0,
                              WICBitmapPaletteTypeCustom),
        "cannot convert " + path);
  UINT w = 0, h = 0;
  Check(converter->GetSize(&w, &h), "cannot read " + path);
  if (w == 0 || h == 0 || w > 65535 || h > 65535) throw std::runtime_error("PNG: unusable size in " + path);
  std::vector<BYTE> px(std::size_t(w) * h * 4);
  Check(converter->CopyPixels(nullptr, w * 4, UINT(px.size()), px.data()), "cannot decode " + path);
  gfx::Bitmap out{int(w), int(h)};
  for (UINT y = 0; y < h; ++y) {
    // Source rows are w * 4 bytes apart, the stride given to CopyPixels.
    const BYTE* s = px.data() + std::size_t(y) * w * 4;
    std::uint8_t* d = out.Row(int(y));
    for (UINT x = 0; x < w; ++x, s += 4, d += 3) {
      // On black: each channel times alpha, rounded.
      for (int c = 0; c < 3; ++c) d[c] = std::uint8_t((s[c] * s[3] + 127) / 255);
    }
  }
  return out;
}

}  // namespace saverkit

#endif  // _WIN32
