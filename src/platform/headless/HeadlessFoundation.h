// The headless services of the start-up spine. Paths live in a private
// sandbox folder that is created when the backend is installed and removed
// with it; tests move the program, the temporary folder or a known folder
// with the setters of platform::Paths.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "platform/NamedMutex.h"
#include "platform/Paths.h"
#include "platform/Registry.h"
#include "platform/ShellDisplayName.h"
#include "util/Files.h"

namespace platform::headless {

class SandboxPaths : public Paths {
 public:
  SandboxPaths();
  ~SandboxPaths() override;
  // The sandbox root, with a trailing delimiter. Below it: "temp" (the
  // temporary folder), "system", "appdata" (known folder "AppData"),
  // "programfiles" ("ProgramFilesDir") and "bin/imagesaver.scr" (the
  // program path); only "temp" exists at first.
  const std::string& Root() const { return root_; }
  std::string SystemDir() override { return root_ + "system" + util::PathDelim; }

 protected:
  std::string DetectProgramPath() override { return root_ + "bin" + util::PathDelim + "imagesaver.scr"; }
  std::string DetectTempDir() override { return root_ + "temp" + util::PathDelim; }
  std::string DetectKnownFolder(std::string_view valueName) override;

 private:
  std::string root_;
};

// Display names set by tests; otherwise the file's own name.
class RecordedDisplayNames : public ShellDisplayName {
 public:
  void Set(const std::string& path, const std::string& name) { names_[path] = name; }
  std::string DisplayName(const std::string& path) override;

 private:
  std::map<std::string, std::string> names_;
};

std::unique_ptr<Registry> MakeRegistry();
// Names held in memory for the life of the process' backend.
std::unique_ptr<NamedMutex> MakeNamedMutex();

}  // namespace platform::headless
