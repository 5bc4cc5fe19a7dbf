/*
 * Turns the options of a folder saver into the text of its data file. FolderSaverData builds that
 * text section by section and takes the style list from EffectsOf, whose exception passes on to
 * the caller. SizeModeOf stands apart and gives the number that sizeMode holds. Nothing is kept
 * between calls.
 */
#include "package/FolderSaver.h"

#include <stdexcept>

#include "util/Files.h"
#include "util/Text.h"

namespace package {

int SizeModeOf(const std::string& text) {
  const std::string t = util::LowerCase(text);
  const char* const names[] = {"optimization", "original", "stretch", "fullscreen"};
  // The index is the mode number, so the order of the names matters: "Stretch" and "2" both give
  // 2.
  for (int i = 0; i < 4; ++i)
    if (t == names[i] || t == std::to_string(i)) return i;
  throw std::runtime_error("--size-mode takes optimization, original, stretch, fullscreen or 0 to 3, not '" + text +
                           "'");
}

std::string EffectsOf(const std::string& text) {
  if (text.empty() || text == "all") return {};
  if (text == "none") return "0,";
  std::string out;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find(',', start);
    std::string n(util::Trim(text.substr(start, end == std::string::npos ? std::string::npos : end - start)));
    // Empty pieces are skipped: "3,, 5" gives "3,5,", while "," alone leaves nothing and throws
    // below.
    if (!n.empty()) {
      std::int32_t v = 0;
      if (!util::TryStrToInt(n, v) || v < 1 || v > 172) throw std::runtime_error("--effects takes all, none or style numbers from 1 to 172, not '" + n + "'");
      out += std::to_string(v) + ",";
    }
    if (end == std::string::npos) break;
    start = end + 1;
  }
  if (out.empty()) throw std::runtime_error("--effects names no style");
  return out;
}

std::string FolderSaverData(const FolderSaverOptions& o) {
  // FolderOfEntry takes an entry for a folder only when it ends in a delimiter.
  const std::string folder = util::IncludeTrailingDelimiter(o.folder);
  std::string data = "[Set]\r\n";
  if (!o.name.empty()) data += "ScrName=" + o.name + "\r\n";
  data += "ImageInterval=" + std::to_string(o.intervalSeconds) + "\r\nImageSequence=" + (o.shuffle ? "2" : "0") +
          "\r\nImageSize=" + std::to_string(o.sizeMode) + "\r\n";
  const std::string effects = EffectsOf(o.effects);
  if (!effects.empty()) data += "useeffects=" + effects + "\r\n";
  if (o.blurFill) data += "BackgroundFill=1\r\n";
  // An amount of 0 still writes PanZoom=1; only a negative one leaves both keys out.
  if (o.panZoomAmount >= 0) data += "PanZoom=1\r\nPanZoomAmount=" + std::to_string(o.panZoomAmount) + "\r\n";
  if (!o.captionFormat.empty()) data += "CaptionFormat=" + o.captionFormat + "\r\n";
  data += std::string("[Caption]\r\nPosition=") + (o.captions ? "1" : "0") + "\r\n";
  // On Linux "/a=b" becomes the key "/a**b/", which DecodeItemName turns back.
  data += "[Pictures]\r\n" + util::ReplaceAll(folder, "=", "**") + "=1\r\n";
  return data;
}

}  // namespace package
