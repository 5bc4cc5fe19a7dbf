// Fuzzes the picture decoders: every input is written to a file and decoded
// as JPEG, as GIF and by content (the gdk-pixbuf formats), the way picture
// loading reaches them. The first byte also picks a reduced-scale target so
// that the scaled JPEG paths are reached. The pixel limit is lowered to keep
// single runs small; hostile sizes are refused by the same code either way.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

#include "platform/PictureDecoder.h"
#include "platform/Service.h"
#include "platform/TextRenderer.h"
#include "platform/headless/HeadlessPlatform.h"

namespace {

std::string g_base;

void WriteFile(const std::string& path, const std::uint8_t* data, std::size_t size) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) std::abort();
  if (size && std::fwrite(data, 1, size, f) != size) std::abort();
  std::fclose(f);
}

void RemoveFiles() {
  for (const char* ext : {".jpg", ".gif", ".img"}) std::remove((g_base + ext).c_str());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  platform::headless::Install();
  char dir[] = "/tmp/fuzz-decoders-XXXXXX";
  if (!mkdtemp(dir)) std::abort();
  g_base = std::string(dir) + "/input";
  // One-time set-up inside the libraries (fontconfig's configuration, the
  // pixbuf loader modules) stays allocated for the life of the process; do it
  // here so that it is not mistaken for a leak of the first input that
  // reaches it.
  platform::Service<platform::TextRenderer>::Get().Measure(platform::TextFont{}, "warm-up");
  const char svg[] =
      "<svg xmlns='http://www.w3.org/2000/svg' width='4' height='4'><text y='3'>a</text></svg>";
  WriteFile(g_base + ".img", reinterpret_cast<const std::uint8_t*>(svg), sizeof svg - 1);
  try {
    platform::Service<platform::PictureDecoder>::Get().Decode(g_base + ".img", platform::PictureFormat::Other);
  } catch (const platform::PictureDecodeError&) {
  }
  std::atexit([] {
    RemoveFiles();
    rmdir(g_base.substr(0, g_base.rfind('/')).c_str());
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto& decoder = platform::Service<platform::PictureDecoder>::Get();
  platform::PictureDecodeOptions options;
  options.maxPixels = 4'000'000;
  const int shrink = size ? data[0] % 4 : 0;  // 0: full size; 1..3: 1/2, 1/4, 1/8 targets
  if (shrink)
    options.targetSize = [shrink](platform::PictureSize full) -> std::optional<platform::PictureSize> {
      return platform::PictureSize{full.width >> shrink, full.height >> shrink};
    };
  const std::pair<const char*, platform::PictureFormat> kinds[] = {
      {".jpg", platform::PictureFormat::Jpeg},
      {".gif", platform::PictureFormat::Gif},
      {".img", platform::PictureFormat::Other},
  };
  for (const auto& [ext, format] : kinds) {
    const std::string path = g_base + ext;
    WriteFile(path, data, size);
    try {
      platform::DecodedPicture d = decoder.Decode(path, format, options);
      // Whatever comes back must be consistent.
      if (d.bitmap.Empty()) std::abort();
      if (d.HasAlpha() && d.alpha.size() != std::size_t(d.bitmap.Width()) * std::size_t(d.bitmap.Height()))
        std::abort();
      if (std::int64_t(d.bitmap.Width()) * d.bitmap.Height() > options.maxPixels) std::abort();
    } catch (const platform::PictureDecodeError&) {
    }
  }
  return 0;
}
