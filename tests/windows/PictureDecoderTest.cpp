// WIC decoding: pictures made in the test with the system's own encoders,
// then decoded as the engine does (alpha kept apart, EXIF orientation
// applied, pixel limit checked before decoding, failures as errors).
#include <gtest/gtest.h>

#include "platform/windows/Win32.h"

#include <wincodec.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/windows/WindowsServices.h"

namespace {

using platform::PictureDecodeError;
using platform::PictureFormat;

// Encode writes real image files into a temporary directory, and the tests hand their paths to the
// decoder and compare sizes, colours and alpha with what went in. ReadAll and WriteAll move raw
// bytes, so a valid file can be altered between encoding and decoding: ExifSegment is spliced into
// a JPEG, a PNG is cut short. The members of Pixel lie in the byte order of WIC's 32bppBGRA
// format, so a vector of them goes to the encoder unconverted.
struct Pixel {
  std::uint8_t b, g, r, a;
};

// Encodes a BGRA picture with the given WIC container (PNG, BMP, JPEG).
void Encode(const std::filesystem::path& file, const GUID& container, int w, int h, const std::vector<Pixel>& px) {
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  IWICImagingFactory* f = nullptr;
  // A failed ASSERT returns from Encode alone, not from the calling test, which then goes on with
  // a missing or incomplete file.
  ASSERT_HRESULT_SUCCEEDED(CoCreateInstance(CLSID_WICImagingFactory1, nullptr, CLSCTX_INPROC_SERVER,
                                            IID_IWICImagingFactory, reinterpret_cast<void**>(&f)));
  IWICStream* stream = nullptr;
  ASSERT_HRESULT_SUCCEEDED(f->CreateStream(&stream));
  ASSERT_HRESULT_SUCCEEDED(stream->InitializeFromFilename(file.wstring().c_str(), GENERIC_WRITE));
  IWICBitmapEncoder* enc = nullptr;
  ASSERT_HRESULT_SUCCEEDED(f->CreateEncoder(container, nullptr, &enc));
  ASSERT_HRESULT_SUCCEEDED(enc->Initialize(stream, WICBitmapEncoderNoCache));
  IWICBitmapFrameEncode* frame = nullptr;
  IPropertyBag2* props = nullptr;
  ASSERT_HRESULT_SUCCEEDED(enc->CreateNewFrame(&frame, &props));
  ASSERT_HRESULT_SUCCEEDED(frame->Initialize(props));
  ASSERT_HRESULT_SUCCEEDED(frame->SetSize(UINT(w), UINT(h)));
  IWICBitmap* source = nullptr;
  // The stride is four bytes per pixel without padding: 3 x 2 pixels give rows of 12 bytes and a
  // buffer of 24. WIC copies the memory; the const_cast only satisfies its non-const parameter.
  ASSERT_HRESULT_SUCCEEDED(f->CreateBitmapFromMemory(UINT(w), UINT(h), GUID_WICPixelFormat32bppBGRA, UINT(w * 4),
                                                     UINT(px.size() * 4),
                                                     reinterpret_cast<BYTE*>(const_cast<Pixel*>(px.data())),
                                                     &source));
  ASSERT_HRESULT_SUCCEEDED(frame->WriteSource(source, nullptr));
  // The frame has to be committed before the encoder, and the file is complete only after both.
  ASSERT_HRESULT_SUCCEEDED(frame->Commit());
  ASSERT_HRESULT_SUCCEEDED(enc->Commit());
  source->Release();
  if (props) props->Release();
  frame->Release();
  enc->Release();
  // The file stays open for writing until the stream's last reference goes, so encoder and stream
  // are released before anyone reads the file back.
  stream->Release();
  f->Release();
}

// A file that cannot be opened gives an empty vector, not an error.
std::vector<std::uint8_t> ReadAll(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}
void WriteAll(const std::filesystem::path& p, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(p, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// An APP1 "Exif" segment holding only the orientation tag (little-endian TIFF).
std::vector<std::uint8_t> ExifSegment(int orientation) {
  // The value field is four bytes wide and a SHORT sits at its start, so the orientation is its
  // first byte and the rest stay zero.
  std::vector<std::uint8_t> tiff = {'I', 'I', 42, 0, 8, 0, 0, 0,  // header, first directory at 8
                                    1, 0,                         // one entry
                                    0x12, 0x01, 3, 0, 1, 0, 0, 0,  // tag 274, SHORT, count 1
                                    std::uint8_t(orientation), 0, 0, 0,
                                    0, 0, 0, 0};  // no next directory
  std::vector<std::uint8_t> seg = {0xFF, 0xE1, 0, 0, 'E', 'x', 'i', 'f', 0, 0};
  seg.insert(seg.end(), tiff.begin(), tiff.end());
  // The segment length counts its own two bytes but not the marker, and is big-endian although the
  // TIFF data is little-endian. Here 10 + 26 bytes make 36, so the length is 34, stored as 0x00
  // 0x22.
  const std::size_t len = seg.size() - 2;
  seg[2] = std::uint8_t(len >> 8);
  seg[3] = std::uint8_t(len);
  return seg;
}

class WicDecoderTest : public testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running at the same time out of each other's directory.
    dir = std::filesystem::temp_directory_path() / ("wic-test-" + std::to_string(GetCurrentProcessId()));
    std::filesystem::create_directories(dir);
  }
  // This overload throws on failure, so a decoder still holding a file open without delete sharing
  // would fail the test here.
  void TearDown() override { std::filesystem::remove_all(dir); }
  std::string P(const char* name) { return (dir / name).string(); }

  std::filesystem::path dir;
  std::unique_ptr<platform::PictureDecoder> decoder = platform::windows::MakePictureDecoder();
};

TEST_F(WicDecoderTest, LosslessFormatsKeepEveryPixelAndAlphaOnlyWhereTransparent) {
  // 3 x 2: distinct colours; in the PNG the last pixel is half transparent.
  std::vector<Pixel> px = {{10, 20, 30, 255}, {40, 50, 60, 255}, {70, 80, 90, 255},
                           {1, 2, 3, 255},    {200, 100, 0, 255}, {9, 8, 7, 128}};
  const struct {
    const char* name;
    GUID container;
    bool keepsAlpha;
  } cases[] = {{"a.png", GUID_ContainerFormatPng, true}, {"a.bmp", GUID_ContainerFormatBmp, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Pixel> in = px;
    // The BMP case starts from a fully opaque picture, so no alpha is expected back.
    if (!c.keepsAlpha) in.back().a = 255;
    Encode(dir / c.name, c.container, 3, 2, in);
    auto d = decoder->Decode(P(c.name), PictureFormat::Other);
    ASSERT_EQ(d.bitmap.Width(), 3);
    ASSERT_EQ(d.bitmap.Height(), 2);
    EXPECT_FALSE(d.Reduced());
    // Index 5 is column 2, row 1. Its colour must return as RGB(7, 8, 9) despite alpha 128;
    // premultiplied values would be about half that and fail.
    for (int i = 0; i < 6; ++i)
      EXPECT_EQ(d.bitmap.Pixel(i % 3, i / 3), gfx::RGB(in[i].r, in[i].g, in[i].b)) << "pixel " << i;
    EXPECT_EQ(d.HasAlpha(), c.keepsAlpha);
    if (c.keepsAlpha) {
      // Alpha holds one byte per pixel in row order, so index 5 is the half-transparent last
      // pixel.
      ASSERT_EQ(d.alpha.size(), 6u);
      EXPECT_EQ(d.alpha[0], 255);
      EXPECT_EQ(d.alpha[5], 128);
    }
  }
}

TEST_F(WicDecoderTest, JpegExifOrientationTurnsThePictureUpright) {
  // 16 x 8: left half red, right half blue. Orientation 6 asks for a quarter
  // turn clockwise: 8 x 16, red on top.
  std::vector<Pixel> px(16 * 8);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 16; ++x) px[y * 16 + x] = x < 8 ? Pixel{0, 0, 255, 255} : Pixel{255, 0, 0, 255};
  Encode(dir / "plain.jpg", GUID_ContainerFormatJpeg, 16, 8, px);
  auto bytes = ReadAll(dir / "plain.jpg");
  ASSERT_GE(bytes.size(), 4u);
  // Orientation 8 turns a quarter counter-clockwise, which brings the blue right half to the top;
  // 3 is a half turn, which puts blue on the left. Only the quarter turns swap width and height.
  const struct {
    int orientation, w, h;
    bool redFirst;  // red in the top-left quarter
  } cases[] = {{1, 16, 8, true}, {6, 8, 16, true}, {8, 8, 16, false}, {3, 16, 8, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.orientation);
    auto withExif = bytes;
    auto seg = ExifSegment(c.orientation);
    // The first two bytes are the JPEG start-of-image marker, which must stay in front; the Exif
    // segment follows directly.
    withExif.insert(withExif.begin() + 2, seg.begin(), seg.end());
    WriteAll(dir / "turned.jpg", withExif);
    auto d = decoder->Decode(P("turned.jpg"), PictureFormat::Jpeg);
    ASSERT_EQ(d.bitmap.Width(), c.w);
    ASSERT_EQ(d.bitmap.Height(), c.h);
    // The samples lie one pixel in from opposite corners, well away from the colour border. JPEG
    // is lossy, so only the stronger channel is compared, not exact values.
    gfx::Color first = d.bitmap.Pixel(1, 1);
    gfx::Color last = d.bitmap.Pixel(c.w - 2, c.h - 2);
    EXPECT_EQ(gfx::RedOf(first) > gfx::BlueOf(first), c.redFirst);
    EXPECT_EQ(gfx::RedOf(last) > gfx::BlueOf(last), !c.redFirst);
  }
}

TEST_F(WicDecoderTest, RefusalsAreDecodeErrors) {
  Encode(dir / "p.png", GUID_ContainerFormatPng, 10, 10, std::vector<Pixel>(100, Pixel{1, 2, 3, 255}));
  platform::PictureDecodeOptions limit;
  // The limit is inclusive: 10 x 10 is 100 pixels, which passes at 100 and is refused at 99.
  limit.maxPixels = 100;
  EXPECT_NO_THROW(decoder->Decode(P("p.png"), PictureFormat::Other, limit));
  limit.maxPixels = 99;
  EXPECT_THROW(decoder->Decode(P("p.png"), PictureFormat::Other, limit), PictureDecodeError);
  // A PNG asked for as JPEG or GIF.
  EXPECT_THROW(decoder->Decode(P("p.png"), PictureFormat::Jpeg), PictureDecodeError);
  EXPECT_THROW(decoder->Decode(P("p.png"), PictureFormat::Gif), PictureDecodeError);
  // Missing, damaged and truncated files.
  EXPECT_THROW(decoder->Decode(P("missing.png"), PictureFormat::Other), PictureDecodeError);
  WriteAll(dir / "junk.png", std::vector<std::uint8_t>(300, 0x5A));
  EXPECT_THROW(decoder->Decode(P("junk.png"), PictureFormat::Other), PictureDecodeError);
  auto png = ReadAll(dir / "p.png");
  // The front half still carries the PNG signature, so this differs from the junk file: a
  // recognisable but incomplete picture must also throw, not come back partly filled.
  png.resize(png.size() / 2);
  WriteAll(dir / "cut.png", png);
  EXPECT_THROW(decoder->Decode(P("cut.png"), PictureFormat::Other), PictureDecodeError);
}

}  // namespace
