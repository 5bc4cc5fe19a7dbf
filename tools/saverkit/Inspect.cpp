// saverkit inspect: what the engine finds in a saver file, by its own
// OpenPackage and LoadSettings, as text or as one JSON object.
#include <cstdio>
#include <set>
#include <stdexcept>
#include <string>
#include <type_traits>

#include "Command.h"
#include "SaverChecks.h"
#include "SaverSession.h"
#include "app/CreatedImageSaver.h"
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

int Inspect(const Args& args) {
  bool json = false;
  std::string saver;
  for (const std::string& a : args) {
    if (a == "--json") json = true;
    else if (saver.empty() && !a.starts_with("--")) saver = a;
    else throw std::runtime_error("usage: saverkit inspect SAVER [--json]");
  }
  if (saver.empty()) throw std::runtime_error("usage: saverkit inspect SAVER [--json]");

  SaverSession session(saver);
  // The kind decides which registry values apply, as for the engine.
  app::ParseCommandLine(platform::Service<platform::Paths>::Get().ProgramPath(), {});
  settings::SaverSettings = settings::TSaverSetting{};
  settings::LoadSettings();

  std::string dataFile = package::IsPackaged ? util::ExtractFileName(package::DataFilePath) : std::string();
  std::vector<PackagedItem> items = package::IsPackaged ? PackagedItems() : std::vector<PackagedItem>{};
  const auto& s = settings::SaverSettings;
  const std::pair<const char*, const settings::MediaList*> lists[] = {
      {"Pictures", &s.PictureList}, {"Music", &s.MusicList}, {"Flash", &s.FlashList},
      {"Video", &s.VideoList},       {"Web", &s.WebList}};

  // What the saver lists but does not carry, or carries but cannot show:
  // the engine's own extraction and decoders decide.
  std::vector<std::string> warnings;
  if (package::IsPackaged) {
    std::set<std::string> carried;
    for (const PackagedItem& item : items) carried.insert(util::LowerCase(item.key));
    warnings = ContentWarnings(
        package::SaverDataFile(),
        {[&](const std::string& key) { return carried.count(util::LowerCase(key)) > 0; },
         [&](const std::string& key) {
           std::string path = package::WorkDir + package::DecodeItemName(key);
           return package::ExtractPackagedItem(path, key) ? path : std::string();
         }});
  }

  if (json) {
    std::string out = "{\n";
    out += "  \"packaged\": " + std::string(package::IsPackaged ? "true" : "false") + ",\n";
    out += "  \"direct_play\": " + std::string(package::DirectPlay ? "true" : "false") + ",\n";
    out += "  \"data_file\": " + Json(dataFile) + ",\n";
    out += "  \"items\": [";
    for (size_t i = 0; i < items.size(); ++i) {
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
    for (size_t i = 0; i < 5; ++i) out += std::string(i ? "," : "") + "\n    \"" + lists[i].first + "\": " + JsonList(*lists[i].second);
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
  std::printf("feeds (%zu)\n", s.FeedList.size());
  for (const std::string& feed : s.FeedList) std::printf("  %s\n", EngineText(feed).c_str());
  std::printf("warnings (%zu)\n", warnings.size());
  for (const std::string& w : warnings) std::printf("  %s\n", w.c_str());
  return 0;
}

const SaverkitCommand kInspect("inspect", "inspect SAVER [--json]", Inspect);

}  // namespace
}  // namespace saverkit
