// saverkit inspect: what the engine finds in a saver file, by its own
// OpenPackage and LoadSettings, as text or as one JSON object.
#include <algorithm>
#include <cstdio>
#include <set>
#include <stdexcept>
#include <string>
#include <type_traits>

#include "Command.h"
#include "SaverChecks.h"
#include "SaverSession.h"
#include "app/CreatedImageSaver.h"
#include "package/FolderItems.h"
#include "package/MediaLists.h"
#include "package/Package.h"
#include "package/WorkingFolders.h"
#include "platform/Paths.h"
#include "platform/Service.h"
#include "settings/Settings.h"
#include "util/Files.h"
#include "util/IniDocument.h"
#include "util/Text.h"

namespace saverkit {
namespace {

// A JSON string of the text the engine uses (data files may be ANSI).
std::string Json(const std::string& s) {
  std::string out = "\"";
  // The loop variable is unsigned so that a byte such as 0xE9 stays above 0x20. As a signed char
  // it would be negative and be escaped as a control character.
  for (unsigned char c : EngineText(s)) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += char(c);
    } else if (c < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else {
      out += char(c);
    }
  }
  return out + "\"";
}

std::string JsonList(const std::vector<std::string>& list) {
  std::string out = "[";
  for (size_t i = 0; i < list.size(); ++i) out += (i ? ", " : "") + Json(list[i]);
  return out + "]";
}

// Writes the positions of the set bits as numbers: bits 0 and 3 give [0, 3], and an empty set
// gives [].
std::string Styles(const settings::TEffectSet& set) {
  std::string out = "[";
  bool first = true;
  for (size_t i = 0; i < set.size(); ++i) {
    if (!set.test(i)) continue;
    out += (first ? "" : ", ") + std::to_string(i);
    first = false;
  }
  return out + "]";
}

// The field's value as JSON.
std::string FieldValue(const settings::FieldInfo& f) {
  const settings::TSaverSetting& s = settings::SaverSettings;
  // The field table holds pointers to members of different types. The visitor reads the member
  // from the global settings, and its type picks the JSON form at compile time. The last branch
  // takes every type not named before it, so a field of a new type needs its own branch unless
  // Styles can take it.
  return std::visit(
      [&](auto member) -> std::string {
        using T = std::remove_cvref_t<decltype(s.*member)>;
        if constexpr (std::is_same_v<T, bool>) return s.*member ? "true" : "false";
        else if constexpr (std::is_same_v<T, std::int32_t>) return std::to_string(s.*member);
        else if constexpr (std::is_same_v<T, std::uint8_t>) return std::to_string(int(s.*member));
        else if constexpr (std::is_same_v<T, std::string>) return Json(s.*member);
        else if constexpr (std::is_same_v<T, settings::MediaList>) return JsonList(s.*member);
        else return Styles(s.*member);
      },
      f.member);
}

// The file names of the pictures a show of this saver can meet: the
// listed pictures, and what the folder entries hold on this machine now.
// URLs give none (their pictures are named when they are downloaded).
std::set<std::string> PictureFileNames(const settings::MediaList& pictures) {
  std::set<std::string> names;
  for (const std::string& entry : pictures) {
    // Tested on the raw entry, before decoding, so a URL is never mistaken for a folder or a file
    // name.
    if (entry.find("://") != std::string::npos) continue;
    std::string name = package::DecodeItemName(entry);
    if (util::EndsWithDelimiter(name)) {
      std::string folder = entry;
      // An entry that doesn't resolve adds no names, so per-picture entries for its pictures are
      // later reported as matching nothing.
      if (!package::ResolveMediaItem(folder)) continue;
      package::ListFolderPictures(folder, 4096, [&](std::vector<std::string>&& batch) {
        // Only the file name is kept, so pictures of the same name in two folders share one place
        // in the set.
        for (const std::string& path : batch) names.insert(util::ExtractFileName(path));
        return true;
      });
      continue;
    }
    // Both prefixes are tried in turn on what is left of the name: "(File) a.jpg" loses seven
    // characters and becomes "a.jpg".
    for (const char* prefix : {"(File) ", "(URL) "})
      if (util::StartsWith(name, prefix)) name.erase(0, std::string(prefix).size());
    names.insert(util::ExtractFileName(name));
  }
  return names;
}

std::string WithoutBrackets(std::string name) {
  // Drops the bracket characters but keeps the text between them: "a[1].jpg" becomes "a1.jpg".
  // remove_if only moves the kept characters forward; erase then cuts off the rest.
  name.erase(std::remove_if(name.begin(), name.end(), [](char c) { return c == '[' || c == ']'; }), name.end());
  return name;
}

// One per-picture entry of [captions], [intervals] or [effects].
struct PictureEntry {
  std::string section, key, value;
  bool matched = false;
};

// The per-picture entries, each marked by whether it names a picture of
// the saver: [captions] by the plain file name, [intervals] and [effects]
// by the name without its brackets, as the show looks them up.
std::vector<PictureEntry> PictureEntries(const util::IniDocument& data, const std::set<std::string>& pictures) {
  // For a picture "a[1].jpg", the key "a[1].jpg" matches under [captions], but [intervals] and
  // [effects] need "a1.jpg". Two pictures that differ only in brackets share one bare name.
  std::set<std::string> bare;
  for (const std::string& p : pictures) bare.insert(WithoutBrackets(p));
  std::vector<PictureEntry> entries;
  for (const char* section : {"captions", "intervals", "effects"}) {
    // The std::string makes this a comparison of text; two const char pointers would be compared
    // by address.
    const bool plain = section == std::string("captions");
    for (const std::string& key : data.Keys(section)) {
      PictureEntry e{section, key, data.ReadString(section, key, ""), false};
      // Keys are compared as the data file compares them: without case.
      for (const std::string& p : plain ? pictures : bare)
        if (util::LowerCase(p) == util::LowerCase(key)) e.matched = true;
      entries.push_back(std::move(e));
    }
  }
  return entries;
}

// Opens the saver, loads its settings, collects items, warnings and per-picture entries, and only
// then prints, so both output forms show the same data. Returns 0 even when there are warnings and
// 1 for a file that is no saver; wrong arguments throw.
int Inspect(const Args& args) {
  bool json = false;
  std::string saver;
  for (const std::string& a : args) {
    if (a == "--json") json = true;
    else if (saver.empty() && !a.starts_with("--")) saver = a;
    else throw std::runtime_error("usage: saverkit inspect SAVER [--json]");
  }
  // An empty argument gets through the loop but leaves the name empty, so it is caught here.
  if (saver.empty()) throw std::runtime_error("usage: saverkit inspect SAVER [--json]");

  // Must come before the first use of the package state below, which is read as it stands once the
  // session exists.
  SaverSession session(saver);
  // A file that is neither a saver nor the engine: its "settings" would
  // only be the defaults.
  if (!package::IsPackaged && !CarriesEngineMark(saver)) {
    // Goes to stderr, so a program reading the JSON from stdout gets nothing rather than text it
    // can't parse.
    std::fprintf(stderr, "saverkit inspect: '%s' is not a saver (it carries no package and is not the engine)\n",
                 saver.c_str());
    return 1;
  }
  // The kind decides which registry values apply, as for the engine.
  app::ParseCommandLine(platform::Service<platform::Paths>::Get().ProgramPath(), {});
  // Reset before loading, so that a field LoadSettings leaves alone shows its default.
  settings::SaverSettings = settings::TSaverSetting{};
  settings::LoadSettings();

  // The bare engine has no data file: the name stays empty, which prints as "" in JSON and
  // "(none)" in text.
  std::string dataFile = package::IsPackaged ? util::ExtractFileName(package::DataFilePath) : std::string();
  std::vector<PackagedItem> items = package::IsPackaged ? PackagedItems() : std::vector<PackagedItem>{};
  const auto& s = settings::SaverSettings;
  // Points into the global settings without copying. Both output forms take the names and order of
  // the lists from here.
  const std::pair<const char*, const settings::MediaList*> lists[] = {
      {"Pictures", &s.PictureList}, {"Music", &s.MusicList}, {"Flash", &s.FlashList},
      {"Video", &s.VideoList},       {"Web", &s.WebList}};

  // What the saver lists but does not carry, or carries but cannot show:
  // the engine's own extraction and decoders decide.
  std::vector<std::string> warnings;
  if (package::IsPackaged) {
    std::set<std::string> carried;
    // Keys are lower-cased here and again in the lookup, so a listed "Pic.JPG" finds a packaged
    // "pic.jpg".
    for (const PackagedItem& item : items) carried.insert(util::LowerCase(item.key));
    warnings = ContentWarnings(
        package::SaverDataFile(),
        {[&](const std::string& key) { return carried.count(util::LowerCase(key)) > 0; },
         [&](const std::string& key) {
           // Checking an item writes it to the working folder under its decoded name. An empty
           // result tells the caller that extraction failed.
           std::string path = package::WorkDir + package::DecodeItemName(key);
           return package::ExtractPackagedItem(path, key) ? path : std::string();
         }});
  }
  for (std::string& w : EffectListWarnings(package::SaverDataFile())) warnings.push_back(std::move(w));
  // Needs the loaded PictureList, so it has to stay after LoadSettings.
  const std::vector<PictureEntry> entries = PictureEntries(package::SaverDataFile(), PictureFileNames(s.PictureList));
  // The key is converted to engine text here because the text output prints warnings as they are.
  for (const PictureEntry& e : entries)
    if (!e.matched)
      warnings.push_back("[" + e.section + "] \"" + EngineText(e.key) + "\" matches no picture of the saver");

  if (json) {
    // The whole object is built in memory and written with one call, so an exception on the way
    // leaves no half object on stdout.
    std::string out = "{\n";
    out += "  \"packaged\": " + std::string(package::IsPackaged ? "true" : "false") + ",\n";
    out += "  \"direct_play\": " + std::string(package::DirectPlay ? "true" : "false") + ",\n";
    out += "  \"data_file\": " + Json(dataFile) + ",\n";
    out += "  \"items\": [";
    for (size_t i = 0; i < items.size(); ++i) {
      // The comma goes before each item but the first, since JSON allows none after the last.
      out += std::string(i ? "," : "") + "\n    {\"key\": " + Json(items[i].key) +
             ", \"start\": " + std::to_string(items[i].start) + ", \"end\": " + std::to_string(items[i].end) +
             ", \"raw\": " + (items[i].raw ? "true" : "false") + "}";
    }
    out += items.empty() ? "],\n" : "\n  ],\n";
    out += "  \"settings\": {";
    bool first = true;
    for (const settings::FieldInfo& f : settings::SaverSettingFields()) {
      out += std::string(first ? "\n" : ",\n") + "    " + Json(f.name) + ": " + FieldValue(f);
      first = false;
    }
    out += "\n  },\n  \"lists\": {";
    // The bound is the length of `lists` and has to grow with it; the text form below walks the
    // array by itself.
    for (size_t i = 0; i < 5; ++i) out += std::string(i ? "," : "") + "\n    \"" + lists[i].first + "\": " + JsonList(*lists[i].second);
    out += "\n  },\n  \"per_picture\": {";
    for (const char* section : {"captions", "intervals", "effects"}) {
      // The comma depends on "captions" being the first section, so a change of order here must
      // change this test too.
      out += std::string(section == std::string("captions") ? "" : ",") + "\n    \"" + section + "\": [";
      bool firstEntry = true;
      for (const PictureEntry& e : entries) {
        if (e.section != section) continue;
        out += std::string(firstEntry ? "" : ", ") + "{\"picture\": " + Json(e.key) + ", \"value\": " + Json(e.value) +
               ", \"matched\": " + (e.matched ? "true" : "false") + "}";
        firstEntry = false;
      }
      out += "]";
    }
    out += "\n  },\n  \"feeds\": " + JsonList(s.FeedList) + ",\n  \"warnings\": " + JsonList(warnings) + "\n}\n";
    std::fputs(out.c_str(), stdout);
    return 0;
  }

  std::printf("packaged:    %s\n", package::IsPackaged ? "yes" : "no");
  std::printf("direct play: %s\n", package::DirectPlay ? "yes" : "no");
  std::printf("data file:   %s\n", dataFile.empty() ? "(none)" : EngineText(dataFile).c_str());
  std::printf("items:       %zu\n", items.size());
  for (const PackagedItem& item : items)
    std::printf("  %s start %-10lld end %-10lld %s\n", PadRight(EngineText(item.key), 40).c_str(), item.start, item.end,
                item.raw ? "raw" : "zipped");
  std::printf("settings:\n");
  for (const settings::FieldInfo& f : settings::SaverSettingFields())
    std::printf("  %-26s %s\n", f.name, FieldValue(f).c_str());
  std::printf("lists:\n");
  for (const auto& [name, list] : lists) {
    std::printf("  %s (%zu)\n", name, list->size());
    for (const std::string& item : *list) std::printf("    %s\n", EngineText(item).c_str());
  }
  for (const char* section : {"captions", "intervals", "effects"}) {
    std::size_t n = 0;
    // Each comparison adds 0 or 1. The count needs a pass of its own because the heading is
    // printed before the entries.
    for (const PictureEntry& e : entries) n += e.section == section;
    std::printf("[%s] (%zu)\n", section, n);
    for (const PictureEntry& e : entries)
      if (e.section == section)
        std::printf("  %s = %s%s\n", EngineText(e.key).c_str(), EngineText(e.value).c_str(),
                    e.matched ? "" : "   <- matches no picture");
  }
  std::printf("feeds (%zu)\n", s.FeedList.size());
  for (const std::string& feed : s.FeedList) std::printf("  %s\n", EngineText(feed).c_str());
  std::printf("warnings (%zu)\n", warnings.size());
  for (const std::string& w : warnings) std::printf("  %s\n", w.c_str());
  return 0;
}

// Nothing here calls Inspect directly: constructing this object hands it over with its name, usage
// and help. Inspect reads its arguments by hand, so a new option must be added there, in both
// usage errors and in this text.
const SaverkitCommand kInspect(
    "inspect", "inspect SAVER [--json]", Inspect,
    "Shows what the engine finds in a saver: the packaged items, every setting as the\n"
    "engine reads it, the lists, the per-picture [captions], [intervals] and [effects]\n"
    "(an entry that names no picture of the saver is marked), the feeds, and warnings\n"
    "(a listed item not packaged, a picture no decoder reads, a style list whose last\n"
    "number the engine drops). Exit code 1 when the file is not a saver.\n"
    "  --json   the same as one JSON object");

}  // namespace
}  // namespace saverkit
