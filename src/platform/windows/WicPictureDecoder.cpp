// Picture decoding through the Windows Imaging Component. The container is
// recognised by content; a JPEG or GIF request accepts only that container.
// Only the first frame is read. The size declared by the file is checked
// against the pixel limit before any pixel is decoded, and the EXIF
// orientation (JPEG, TIFF and others that expose it) is applied. A picture
// with an embedded ICC profile other than sRGB is converted to sRGB through
// WIC's colour transform.
//
// Pixels are converted to 32-bit BGRA and copied in bands, so the working
// memory beside the result stays small. A picture whose alpha is opaque
// everywhere is returned without an alpha plane.
#include "platform/windows/Win32.h"

#include <objbase.h>
#include <propidl.h>
#include <wincodec.h>
#include <icm.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/windows/WindowsServices.h"
#include "platform/windows/WindowsText.h"

namespace platform::windows {
namespace {

template <class T>
class ComPtr {
 public:
  ComPtr() = default;
  ComPtr(const ComPtr&) = delete;
  ComPtr& operator=(const ComPtr&) = delete;
  ~ComPtr() {
    if (p_) p_->Release();
  }
  T** operator&() { return &p_; }
  T* operator->() const { return p_; }
  T* get() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  void Swap(ComPtr& other) { std::swap(p_, other.p_); }

 private:
  T* p_ = nullptr;
};

void Check(HRESULT hr, const char* what, const std::string& path) {
  if (FAILED(hr)) {
    char code[16];
    std::snprintf(code, sizeof code, "%08lx", static_cast<unsigned long>(hr));
    throw PictureDecodeError(std::string(what) + " failed for '" + path + "' (0x" + code + ")");
  }
}

// COM for the calling thread, once; decoding may run on a worker thread.
void EnsureCom() {
  thread_local struct Com {
    HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    ~Com() {
      if (SUCCEEDED(hr)) CoUninitialize();
    }
  } com;
  (void)com;
}

int ReadOrientation(IWICBitmapFrameDecode* frame) {
  ComPtr<IWICMetadataQueryReader> reader;
  if (FAILED(frame->GetMetadataQueryReader(&reader)) || !reader) return 1;
  for (const wchar_t* query : {L"/app1/ifd/{ushort=274}", L"/ifd/{ushort=274}"}) {
    PROPVARIANT v;
    PropVariantInit(&v);
    int orientation = 0;
    if (SUCCEEDED(reader->GetMetadataByName(query, &v))) {
      if (v.vt == VT_UI2) orientation = v.uiVal;
      else if (v.vt == VT_UI4) orientation = int(v.ulVal);
      else if (v.vt == VT_I4) orientation = v.lVal;
    }
    PropVariantClear(&v);
    if (orientation >= 1 && orientation <= 8) return orientation;
  }
  return 1;
}

// The orientation from a JPEG file's APP1 "Exif" segment, read from the
// markers before the image data. Not every WIC implementation exposes JPEG
// metadata, so JPEG files are read here directly.
int JpegOrientation(const std::wstring& path) {
  HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return 1;
  std::vector<std::uint8_t> head(256 * 1024);
  DWORD got = 0;
  BOOL ok = ReadFile(f, head.data(), DWORD(head.size()), &got, nullptr);
  CloseHandle(f);
  if (!ok) return 1;
  head.resize(got);
  std::size_t pos = 2;
  if (head.size() < 4 || head[0] != 0xFF || head[1] != 0xD8) return 1;
  while (pos + 4 <= head.size()) {
    if (head[pos] != 0xFF) return 1;
    const std::uint8_t marker = head[pos + 1];
    if (marker == 0xFF) {  // fill byte
      ++pos;
      continue;
    }
    if (marker == 0xDA || marker == 0xD9) return 1;  // image data: no EXIF before it
    const std::size_t len = (std::size_t(head[pos + 2]) << 8) | head[pos + 3];
    if (len < 2 || pos + 2 + len > head.size()) return 1;
    const std::uint8_t* body = head.data() + pos + 4;
    const std::size_t bodyLen = len - 2;
    if (marker == 0xE1 && bodyLen >= 6 && std::memcmp(body, "Exif\0\0", 6) == 0)
      return ExifOrientationFromTiff(body + 6, bodyLen - 6);
    pos += 2 + len;
  }
  return 1;
}

// The frame's embedded ICC profile, when it has one that needs converting
// (an RGB profile that is not sRGB itself), as a colour context.
bool ProfileToConvert(IWICImagingFactory* factory, IWICBitmapFrameDecode* frame, ComPtr<IWICColorContext>& out,
                      std::vector<BYTE>& profile) {
  UINT count = 0;
  if (FAILED(frame->GetColorContexts(0, nullptr, &count)) || count == 0 || count > 16) return false;
  std::vector<IWICColorContext*> contexts(count, nullptr);
  bool ok = true;
  for (auto& c : contexts) ok = ok && SUCCEEDED(factory->CreateColorContext(&c));
  UINT got = 0;
  bool found = false;
  if (ok && SUCCEEDED(frame->GetColorContexts(count, contexts.data(), &got))) {
    for (UINT i = 0; i < got && i < count && !found; ++i) {
      WICColorContextType type{};
      if (FAILED(contexts[i]->GetType(&type)) || type != WICColorContextProfile) continue;
      UINT size = 0;
      if (FAILED(contexts[i]->GetProfileBytes(0, nullptr, &size)) || size < 132) continue;
      std::vector<BYTE> bytes(size);
      if (FAILED(contexts[i]->GetProfileBytes(size, bytes.data(), &size))) continue;
      if (std::memcmp(bytes.data() + 16, "RGB ", 4) != 0 || IsSrgbProfile(bytes.data(), bytes.size())) break;
      ComPtr<IWICColorContext> fresh;
      if (FAILED(factory->CreateColorContext(&fresh)) ||
          FAILED(fresh->InitializeFromMemory(bytes.data(), UINT(bytes.size()))))
        break;
      out.Swap(fresh);
      profile = std::move(bytes);
      found = true;
    }
  }
  for (auto* c : contexts)
    if (c) c->Release();
  return found;
}

// An sRGB display profile (version 2, matrix and tone curves), for the
// Windows colour system's transform below.
std::vector<BYTE> SrgbProfile() {
  std::vector<BYTE> p(128 + 4 + 8 * 12);
  auto be32 = [&](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[at + std::size_t(i)] = BYTE(v >> (24 - 8 * i));
  };
  auto s15 = [](double v) { return std::uint32_t(std::int32_t(std::lround(v * 65536.0))); };
  auto append = [&](const std::vector<BYTE>& data) {
    while (p.size() % 4) p.push_back(0);
    const std::size_t at = p.size();
    p.insert(p.end(), data.begin(), data.end());
    return at;
  };
  auto xyz = [&](double x, double y, double z) {
    std::vector<BYTE> d = {'X', 'Y', 'Z', ' ', 0, 0, 0, 0};
    for (double v : {x, y, z})
      for (int i = 0; i < 4; ++i) d.push_back(BYTE(s15(v) >> (24 - 8 * i)));
    return d;
  };
  std::vector<BYTE> desc = {'d', 'e', 's', 'c', 0, 0, 0, 0, 0, 0, 0, 5, 's', 'R', 'G', 'B', 0};
  desc.resize(desc.size() + 4 + 4 + 2 + 1 + 67, 0);
  std::vector<BYTE> curve = {'c', 'u', 'r', 'v', 0, 0, 0, 0, 0, 0, 4, 0};
  for (int i = 0; i < 1024; ++i) {
    const double v = i / 1023.0;
    const double linear = v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    const unsigned q = unsigned(std::lround(linear * 65535.0));
    curve.push_back(BYTE(q >> 8));
    curve.push_back(BYTE(q));
  }
  struct Tag {
    const char* sig;
    std::size_t at, size;
  };
  std::vector<Tag> tags;
  auto add = [&](const char* sig, const std::vector<BYTE>& d) { tags.push_back({sig, append(d), d.size()}); };
  add("desc", desc);
  add("wtpt", xyz(0.9642, 1.0, 0.8249));
  add("rXYZ", xyz(0.4361, 0.2225, 0.0139));
  add("gXYZ", xyz(0.3851, 0.7169, 0.0971));
  add("bXYZ", xyz(0.1431, 0.0606, 0.7141));
  const std::size_t trc = append(curve);
  for (const char* sig : {"rTRC", "gTRC", "bTRC"}) tags.push_back({sig, trc, curve.size()});
  be32(0, std::uint32_t(p.size()));
  be32(8, 0x02100000);
  std::memcpy(&p[12], "mntrRGB XYZ ", 12);
  std::memcpy(&p[36], "acsp", 4);
  be32(68, s15(0.9642));
  be32(72, s15(1.0));
  be32(76, s15(0.8249));
  be32(128, std::uint32_t(tags.size()));
  for (std::size_t i = 0; i < tags.size(); ++i) {
    std::memcpy(&p[132 + 12 * i], tags[i].sig, 4);
    be32(136 + 12 * i, std::uint32_t(tags[i].at));
    be32(140 + 12 * i, std::uint32_t(tags[i].size));
  }
  return p;
}

// Whether WIC's transform really converts: some implementations accept the
// profiles and hand the pixels back unchanged. Pure primaries from any RGB
// profile that is not sRGB move under a true conversion.
bool TransformConverts(IWICImagingFactory* factory, IWICColorContext* from, IWICColorContext* to) {
  BYTE probe[12] = {0, 0, 255, 255, 0, 255, 0, 255, 255, 0, 0, 255};
  ComPtr<IWICBitmap> bitmap;
  if (FAILED(factory->CreateBitmapFromMemory(3, 1, GUID_WICPixelFormat32bppBGRA, 12, 12, probe, &bitmap))) return false;
  ComPtr<IWICColorTransform> t;
  if (FAILED(factory->CreateColorTransformer(&t)) ||
      FAILED(t->Initialize(bitmap.get(), from, to, GUID_WICPixelFormat32bppBGRA)))
    return false;
  BYTE out[12] = {};
  WICRect rc{0, 0, 3, 1};
  if (FAILED(t->CopyPixels(&rc, 12, 12, out))) return false;
  for (int i = 0; i < 12; ++i)
    if (std::abs(int(out[i]) - int(probe[i])) > 2) return true;
  return false;
}

// The Windows colour system's transform from `profile` to sRGB, in place on
// the decoded picture; false when it cannot be made. (BM_RGBTRIPLETS is the
// RGBTRIPLE layout: blue first in memory, as the bitmap stores it.)
bool ConvertWithWcs(const std::vector<BYTE>& profile, gfx::Bitmap& bitmap) {
  std::vector<BYTE> srgb = SrgbProfile();
  PROFILE src{PROFILE_MEMBUFFER, const_cast<BYTE*>(profile.data()), DWORD(profile.size())};
  PROFILE dst{PROFILE_MEMBUFFER, srgb.data(), DWORD(srgb.size())};
  HPROFILE in = OpenColorProfileW(&src, PROFILE_READ, FILE_SHARE_READ, OPEN_EXISTING);
  HPROFILE out = OpenColorProfileW(&dst, PROFILE_READ, FILE_SHARE_READ, OPEN_EXISTING);
  bool ok = false;
  if (in && out) {
    HPROFILE both[2] = {in, out};
    DWORD intent = INTENT_RELATIVE_COLORIMETRIC;
    HTRANSFORM t = CreateMultiProfileTransform(both, 2, &intent, 1, BEST_MODE, INDEX_DONT_CARE);
    if (t) {
      ok = TranslateBitmapBits(t, bitmap.Data(), BM_RGBTRIPLETS, DWORD(bitmap.Width()), DWORD(bitmap.Height()),
                               DWORD(bitmap.Stride()), bitmap.Data(), BM_RGBTRIPLETS, DWORD(bitmap.Stride()),
                               nullptr, 0);
      DeleteColorTransform(t);
    }
  }
  if (in) CloseColorProfile(in);
  if (out) CloseColorProfile(out);
  return ok;
}

class WicPictureDecoder : public PictureDecoder {
 public:
  DecodedPicture Decode(const std::string& path, PictureFormat format,
                        const PictureDecodeOptions& options) override {
    EnsureCom();
    ComPtr<IWICImagingFactory> factory;
    Check(CoCreateInstance(CLSID_WICImagingFactory1, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                           reinterpret_cast<void**>(&factory)),
          "creating the imaging factory", path);

    std::wstring wpath = Widen(path);
    if (GetFileAttributesW(wpath.c_str()) == INVALID_FILE_ATTRIBUTES)
      throw PictureDecodeError("picture file not found: '" + path + "'");
    ComPtr<IWICBitmapDecoder> decoder;
    Check(factory->CreateDecoderFromFilename(wpath.c_str(), nullptr, GENERIC_READ, WICDecodeMetadataCacheOnDemand,
                                             &decoder),
          "recognising the picture", path);

    GUID container{};
    Check(decoder->GetContainerFormat(&container), "reading the picture format", path);
    if (format == PictureFormat::Jpeg && !IsEqualGUID(container, GUID_ContainerFormatJpeg))
      throw PictureDecodeError("not a JPEG file: '" + path + "'");
    if (format == PictureFormat::Gif && !IsEqualGUID(container, GUID_ContainerFormatGif))
      throw PictureDecodeError("not a GIF file: '" + path + "'");

    ComPtr<IWICBitmapFrameDecode> frame;
    Check(decoder->GetFrame(0, &frame), "reading the first image", path);
    UINT w = 0, h = 0;
    Check(frame->GetSize(&w, &h), "reading the picture size", path);
    if (w == 0 || h == 0 || w > 0x7fffffffu || h > 0x7fffffffu)
      throw PictureDecodeError("picture has no usable size: '" + path + "'");
    if (std::int64_t(w) * std::int64_t(h) > options.maxPixels)
      throw PictureDecodeError("picture too large: '" + path + "' (" + std::to_string(w) + " x " +
                               std::to_string(h) + ")");

    ComPtr<IWICFormatConverter> converter;
    Check(factory->CreateFormatConverter(&converter), "creating the pixel converter", path);
    Check(converter->Initialize(frame.get(), GUID_WICPixelFormat32bppBGRA, WICBitmapDitherTypeNone, nullptr, 0.0,
                                WICBitmapPaletteTypeCustom),
          "converting the pixels", path);

    // Colours from the embedded profile to sRGB through WIC's transform;
    // where WIC does not convert, the Windows colour system's transform is
    // applied to the decoded pixels; failing both, they are shown as stored.
    IWICBitmapSource* source = converter.get();
    ComPtr<IWICColorContext> profile, srgb;
    ComPtr<IWICColorTransform> transform;
    std::vector<BYTE> profileBytes;
    bool convertAfter = false;
    if (ProfileToConvert(factory.get(), frame.get(), profile, profileBytes) &&
        SUCCEEDED(factory->CreateColorContext(&srgb)) && SUCCEEDED(srgb->InitializeFromExifColorSpace(1))) {
      if (TransformConverts(factory.get(), profile.get(), srgb.get()) &&
          SUCCEEDED(factory->CreateColorTransformer(&transform)) &&
          SUCCEEDED(transform->Initialize(converter.get(), profile.get(), srgb.get(), GUID_WICPixelFormat32bppBGRA)))
        source = transform.get();
      else
        convertAfter = true;
    }

    DecodedPicture out;
    out.bitmap = gfx::Bitmap(int(w), int(h));
    std::vector<std::uint8_t> alpha(std::size_t(w) * h);
    bool transparent = false;
    const UINT band = UINT(std::max<std::uint64_t>(1, std::min<std::uint64_t>(h, (std::uint64_t(1) << 22) / (std::uint64_t(w) * 4))));
    std::vector<BYTE> buf(std::size_t(w) * 4 * band);
    for (UINT y0 = 0; y0 < h; y0 += band) {
      UINT rows = std::min(band, h - y0);
      WICRect rc{0, INT(y0), INT(w), INT(rows)};
      Check(source->CopyPixels(&rc, w * 4, UINT(std::size_t(w) * 4 * rows), buf.data()), "decoding the pixels",
            path);
      for (UINT r = 0; r < rows; ++r) {
        const BYTE* src = buf.data() + std::size_t(r) * w * 4;
        std::uint8_t* dst = out.bitmap.Row(int(y0 + r));
        std::uint8_t* a = alpha.data() + std::size_t(y0 + r) * w;
        for (UINT x = 0; x < w; ++x, src += 4, dst += 3) {
          dst[0] = src[0];
          dst[1] = src[1];
          dst[2] = src[2];
          a[x] = src[3];
          transparent |= src[3] != 255;
        }
      }
    }
    if (transparent) out.alpha = std::move(alpha);
    if (convertAfter) ConvertWithWcs(profileBytes, out.bitmap);

    const bool jpeg = IsEqualGUID(container, GUID_ContainerFormatJpeg);
    int orientation = jpeg ? JpegOrientation(wpath) : ReadOrientation(frame.get());
    ApplyExifOrientation(orientation, out.bitmap, out.HasAlpha() ? &out.alpha : nullptr);
    out.fullSize = {out.bitmap.Width(), out.bitmap.Height()};
    return out;
  }
};

}  // namespace

std::unique_ptr<PictureDecoder> MakePictureDecoder() { return std::make_unique<WicPictureDecoder>(); }

}  // namespace platform::windows
