// Feeds arbitrary text to the data file reader: the INI document, every
// settings key through LoadDataFile, the media lists, effect sets, and a
// write-and-reread of the written fields.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "package/MediaLists.h"
#include "package/Package.h"
#include "platform/PortableIniProfile.h"
#include "platform/Service.h"
#include "platform/headless/HeadlessFoundation.h"
#include "settings/Settings.h"
#include "util/IniDocument.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Only the services the settings load uses (the full headless backend
  // also starts font and window machinery this target does not need).
  static bool installed = [] {
    using platform::Service;
    Service<platform::Paths>::Install(std::make_unique<platform::headless::SandboxPaths>());
    Service<platform::Registry>::Install(platform::headless::MakeRegistry());
    Service<platform::IniProfile>::Install(std::make_unique<platform::PortableIniProfile>());
    Service<platform::ShellDisplayName>::Install(std::make_unique<platform::headless::RecordedDisplayNames>());
    return true;
  }();
  (void)installed;
  std::string text(reinterpret_cast<const char*>(data), size);
  util::IniDocument& doc = package::SaverDataFile();
  doc.SetText(text);

  settings::SaverSettings = settings::TSaverSetting{};
  settings::LoadDataFile();
  package::MediaList list;
  for (const char* section : {"Pictures", "Music", "Flash", "Video", "Web"}) package::BuildMediaList(section, list);
  for (const std::string& key : doc.Keys("effects")) settings::ParseEffectSet(doc.ReadString("effects", key, ""));

  // Writing the settings back and reading the text again gives the same values.
  for (const settings::FieldInfo& f : settings::SaverSettingFields()) {
    if (!f.written) continue;
    if (auto* member = std::get_if<std::int32_t settings::TSaverSetting::*>(&f.member))
      doc.WriteInteger(f.section, f.key, settings::SaverSettings.**member);
  }
  util::IniDocument again;
  again.SetText(doc.Text());
  for (const settings::FieldInfo& f : settings::SaverSettingFields()) {
    if (!f.written) continue;
    if (auto* member = std::get_if<std::int32_t settings::TSaverSetting::*>(&f.member))
      if (again.ReadInteger(f.section, f.key, 0) != settings::SaverSettings.**member) __builtin_trap();
  }
  return 0;
}
