/*
 * Tells engines, finished savers and other files apart by their bytes, and words warnings about a
 * saver's data file. The engine and saver tests load the whole file, then look for an executable
 * header, the engine's mark and, where it matters, a package marker in the last bytes. FindEngine
 * only picks a path; CheckEngineFile refuses a wrong one with a reason. ContentWarnings and
 * EffectListWarnings return texts for the caller to show, and the former reaches the packaged
 * items solely through the callbacks of CarriedItems.
 */
#include "SaverChecks.h"

#include <cstdio>

#include <algorithm>
#include <cstdlib>
#include <cstdint>
#include <filesystem>
#include <stdexcept>

#include "PeImage.h"
#include "package/MediaLists.h"
#include "package/Package.h"
#include "platform/Paths.h"
#include "platform/PictureDecoder.h"
#include "platform/Service.h"
#include "util/Files.h"
#include "util/IniDocument.h"
#include "util/Text.h"

#ifdef _WIN32
#include "platform/windows/WindowsText.h"
#else
#include "platform/linux/LinuxText.h"
#endif

namespace fs = std::filesystem;

namespace saverkit {
namespace {

// The engine's mark (see the engine's main.cpp), put together at run time
// so that saverkit's own file never carries it.
std::string EngineMark() {
  std::string mark(1, char(0x7F));
  for (const char* part : {"ImageSaver", " engine", " mark 1"}) mark += part;
  mark.push_back(char(0x7F));
  return mark;
}

// Looks at signatures only, not at whether the program would run. The 0x40 minimum keeps the
// four-byte read at 0x3C inside the file and the later size() - 4 from wrapping below zero.
bool IsExecutableImage(const std::string& bytes) {
  // The literal is split because "\x7FELF" in one piece would take the E as a further hex digit.
  if (bytes.size() >= 4 && bytes.compare(0, 4, "\x7F" "ELF") == 0) return true;
  if (bytes.size() < 0x40 || bytes.compare(0, 2, "MZ") != 0) return false;
  std::uint32_t pe = 0;
  // Builds the little-endian offset of the PE header from its highest byte down: 80 00 00 00 in
  // the file gives 0x80.
  for (int i = 3; i >= 0; --i) pe = (pe << 8) | static_cast<unsigned char>(bytes[0x3C + size_t(i)]);
  // The bound comes first, since compare throws when the offset lies past the end. The explicit
  // length 4 keeps the two zero bytes, at which a plain literal would stop.
  return pe <= bytes.size() - 4 && bytes.compare(pe, 4, std::string("PE\0\0", 4)) == 0;
}

platform::PictureFormat FormatOf(const std::string& path) {
  const std::string ext = util::UpperCase(util::ExtractFileExt(path));
  if (ext == ".JPG" || ext == ".JPEG") return platform::PictureFormat::Jpeg;
  if (ext == ".GIF") return platform::PictureFormat::Gif;
  return platform::PictureFormat::Other;
}

// Why no decoder reads the picture; empty when one does. Decodes at the
// smallest scale the decoder offers: only whether it reads matters.
std::string UnreadableReason(const std::string& path) {
  platform::PictureDecodeOptions options;
  // Whatever the picture's real size, a target of 1 by 1 is asked for.
  options.targetSize = [](platform::PictureSize) { return std::optional<platform::PictureSize>(platform::PictureSize{1, 1}); };
  try {
    platform::DecodedPicture picture =
        platform::Service<platform::PictureDecoder>::Get().Decode(path, FormatOf(path), options);
    if (picture.bitmap.Empty()) return "it decodes to an empty picture";
    return {};
  } catch (const std::exception& e) {
    // The decoders name the file first; the warning names the item already.
    std::string why = e.what();
    // Turns "/tmp/a.jpg: bad header" into "bad header"; the 2 covers the colon and the blank.
    if (util::StartsWith(why, path + ": ")) why.erase(0, path.size() + 2);
    return why.empty() ? "unreadable" : why;
  }
}

}  // namespace

// The tests run from the coarsest to the finest, so that the message names the first thing wrong.
// The package test comes last because a saver made from the engine passes the ones before it.
void CheckEngineFile(const std::string& path) {
  if (util::DirectoryExists(path)) throw std::runtime_error("the engine '" + path + "' is a folder, not a program");
  std::string bytes;
  if (!util::FileExists(path) || !util::ReadFileBytes(path, bytes))
    throw std::runtime_error("engine file not found: " + path);
  if (!IsExecutableImage(bytes))
    throw std::runtime_error("'" + path + "' is not an engine: it is no executable program (neither ELF nor PE)");
  if (bytes.find(EngineMark()) == std::string::npos)
    throw std::runtime_error("'" + path + "' is not an engine: the program does not carry the engine's mark");
  // A file shorter than the tail is taken whole; without the min, the subtraction below would wrap
  // and substr would throw.
  const size_t tail = std::min(bytes.size(), package::kPackageTailSize);
  if (package::ReadPackageTail(std::string_view(bytes).substr(bytes.size() - tail)).marker)
    throw std::runtime_error("'" + path + "' is already a saver (it carries a package); give the engine itself");
}

// Advice only: a file that cannot be read is passed over in silence, and the command goes on
// either way.
void WarnOfSignedEngine(const char* command, const std::string& enginePath) {
  std::string bytes;
  if (util::ReadFileBytes(enginePath, bytes) && PeSignatureSize(bytes) != 0)
    std::fprintf(stderr, "saverkit %s: warning: %s\n", command, kSignedEngineWarning);
}

std::string FindEngine(const std::string& given) {
  // A path with a folder in it comes back even if nothing is there, so a mistyped path is never
  // replaced by an engine found elsewhere.
  if (!given.empty() && (util::FileExists(given) || given.find_first_of("/\\") != std::string::npos)) return given;
#ifdef _WIN32
  const std::string name = given.empty() ? "imagesaver.scr" : given;
  const char pathSeparator = ';';
#else
  const std::string name = given.empty() ? "imagesaver" : given;
  const char pathSeparator = ':';
#endif
  const std::string self = platform::Service<platform::Paths>::Get().ProgramPath();
  const std::string dir = util::ExtractFilePath(self);
  // The program's own folder comes before the build tree. Here the name is not enough: a candidate
  // without the engine's mark is skipped and the search goes on.
  for (const std::string& c : {dir + name, dir + "../../src/app/" + name}) {
    if (util::FileExists(c) && CarriesEngineMark(c)) return util::Utf8Of(fs::path(util::PathOf(c)).lexically_normal());
  }
  if (const char* path = std::getenv("PATH")) {
    std::string rest = path;
    // Walks the list entry by entry: "/usr/bin::/bin" tries "/usr/bin", skips the empty entry,
    // then tries "/bin". The last entry has no separator after it and ends the loop.
    for (;;) {
      const std::size_t end = rest.find(pathSeparator);
      const std::string d = rest.substr(0, end);
      if (!d.empty() && util::FileExists(util::IncludeTrailingDelimiter(d) + name))
        return util::IncludeTrailingDelimiter(d) + name;
      if (end == std::string::npos) break;
      rest.erase(0, end + 1);
    }
  }
  return given;
}

// Uninstall cuts exactly one character off the end before it compares folders, so the result must
// keep its single trailing delimiter.
std::string SaverFolder() {
  const std::string appData = platform::Service<platform::Paths>::Get().KnownFolder("AppData");
  return util::IncludeTrailingDelimiter(util::IncludeTrailingDelimiter(appData) + "imagesaver" + util::PathDelim + "savers");
}

bool CarriesEngineMark(const std::string& path) {
  std::string bytes;
  return !util::DirectoryExists(path) && util::ReadFileBytes(path, bytes) && IsExecutableImage(bytes) &&
         bytes.find(EngineMark()) != std::string::npos;
}

// Unlike CheckEngineFile this never throws for a wrong file: a folder, an unreadable file and a
// bare engine all give false.
bool IsSaver(const std::string& path) {
  std::string bytes;
  if (util::DirectoryExists(path) || !util::ReadFileBytes(path, bytes) || !IsExecutableImage(bytes) ||
      bytes.find(EngineMark()) == std::string::npos)
    return false;
  const std::size_t tail = std::min(bytes.size(), package::kPackageTailSize);
  return package::ReadPackageTail(std::string_view(bytes).substr(bytes.size() - tail)).marker;
}

std::vector<std::string> EffectListWarnings(const util::IniDocument& data) {
  std::vector<std::string> warnings;
  auto check = [&](const std::string& where, const std::string& value) {
    // Takes what follows the last comma, or the whole value when there is none. "3,17,42" leaves
    // "42" and is reported; "3,17," leaves nothing and passes.
    const std::string rest(util::Trim(value.substr(value.rfind(',') == std::string::npos ? 0 : value.rfind(',') + 1)));
    if (rest.empty()) return;
    warnings.push_back(where + " ends in \"" + rest + "\" without a comma after it: the engine drops that last " +
                       "number (write \"" + value + ",\" to keep it)");
  };
  if (data.KeyExists("Set", "useeffects")) check("useeffects", data.ReadString("Set", "useeffects", ""));
  for (const std::string& key : data.Keys("effects"))
    check("[effects] \"" + EngineText(key) + "\"", data.ReadString("effects", key, ""));
  return warnings;
}

std::string SameFileAs(const std::string& output, const std::vector<std::string>& inputs) {
  std::error_code ec;
  const fs::path out = util::PathOf(output);
  if (!fs::exists(out, ec)) return {};
  for (const std::string& input : inputs) {
    // An input that cannot be compared, such as one that does not exist, sets ec and counts as
    // different, so the search moves on to the next.
    if (fs::equivalent(out, util::PathOf(input), ec) && !ec) return input;
  }
  return {};
}

std::vector<std::string> ContentWarnings(const util::IniDocument& data, const CarriedItems& items) {
  std::vector<std::string> warnings;
  for (const char* section : {"Pictures", "Music"}) {
    const bool pictures = section == std::string("Pictures");
    for (const std::string& key : data.Keys(section)) {
      // An entry switched off in the list is not checked; one whose value cannot be read as a
      // switch counts as on.
      if (!data.ReadBool(section, key, true)) continue;
      std::string name = key;
      const std::string decoded = package::DecodeItemName(name);
      // URLs, folders and Internet shortcuts are found on the user's
      // machine, never in the package.
      if (decoded.find("://") != std::string::npos || util::EndsWithDelimiter(decoded) ||
          util::StartsWith(decoded, "(URL) "))
        continue;
      std::string itemKey;
      bool resource = false;
      // Resources are looked up by the name behind the prefix, so "(Resource) logo" becomes
      // "logo". No file name is extracted from it.
      if (util::StartsWith(decoded, "(Resource) ") || util::StartsWith(decoded, "(External) ")) {
        resource = true;
        for (const char* prefix : {"(Resource) ", "(External) "})
          if (util::StartsWith(name, prefix)) name = name.substr(std::string(prefix).size());
        itemKey = name;
      } else {
        // Files are packaged under their bare name: "(File) sea.jpg" and "sea.jpg" both give the
        // key "sea.jpg". The 7 is the length of "(File) ".
        itemKey = util::ExtractFileName(util::StartsWith(name, "(File) ") ? name.substr(7) : name);
      }
      const std::string shown = "[" + std::string(section) + "] \"" + EngineText(key) + "\"";
      if (!items.has(itemKey)) {
        warnings.push_back(shown + " is listed but not packaged");
        continue;
      }
      // Songs and resources need only be present; the decoder is tried on picture files alone.
      if (!pictures || resource) continue;
      const std::string file = items.file(itemKey);
      // An empty path means no copy could be had, which is told apart from a copy that no decoder
      // reads.
      const std::string why = file.empty() ? "it cannot be read from the package" : UnreadableReason(file);
      if (!why.empty()) warnings.push_back(shown + " is packaged but no picture decoder reads it (" + why + ")");
    }
  }
  // An article without its template gets the built-in page; a customized
  // list without its template is drawn as text, which the author may not
  // expect.
  if (data.ReadBool("Set", "UseFeed", false) && data.ReadBool("Set", "BlogListCustomized", false) &&
      !items.has("rss_list.htm"))
    warnings.push_back("BlogListCustomized is on but the list template \"rss_list.htm\" is not packaged "
                       "(the list is drawn as text)");
  return warnings;
}

std::string EngineText(const std::string& text) {
#ifdef _WIN32
  // The way to UTF-16 and back is what turns ANSI text into UTF-8.
  return platform::windows::Narrow(platform::windows::Widen(text));
#else
  return platform::linuxos::ToUtf8(text);
#endif
}

// Counts the bytes that do not continue a UTF-8 sequence: "Café" has five bytes but four
// characters, so width 6 adds two blanks. Longer text is returned uncut.
std::string PadRight(const std::string& utf8, std::size_t width) {
  std::size_t chars = 0;
  for (unsigned char c : utf8)
    if ((c & 0xC0) != 0x80) ++chars;
  return chars >= width ? utf8 : utf8 + std::string(width - chars, ' ');
}

}  // namespace saverkit
