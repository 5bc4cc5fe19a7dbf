/*
 * Turns the path of an existing file or folder into its last component, as UTF-8 for display.
 */
#include <glib.h>

#include "platform/linux/LinuxFoundation.h"
#include "util/Files.h"

namespace platform::linuxos {
namespace {
class GlibDisplayName : public ShellDisplayName {
 public:
  std::string DisplayName(const std::string& path) override {
    // GLib derives the name from the string alone, so a missing path must be caught here.
    if (!util::FileExists(path) && !util::DirectoryExists(path)) return std::string();
    gchar* name = g_filename_display_basename(path.c_str());
    std::string result = name ? name : "";
    g_free(name);
    return result;
  }
};
}  // namespace

std::unique_ptr<ShellDisplayName> MakeShellDisplayName() { return std::make_unique<GlibDisplayName>(); }

}  // namespace platform::linuxos
