// Where the program is and where it may keep files.
//
// TempDir and SystemDir end with the platform's folder delimiter. The program
// path and the temporary folder can be overridden (saverkit looks at a saver
// file as if it were that program, in a scratch folder; tests do the same).
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace platform {

class Paths {
 public:
  virtual ~Paths() = default;

  // Full path of the running program file.
  std::string ProgramPath() { return programPath_.empty() ? DetectProgramPath() : programPath_; }
  void SetProgramPath(std::string path) { programPath_ = std::move(path); }

  // The user's temporary folder. "" when the backend refuses to hand one
  // out (on Linux: the private per-user folder failed its ownership check).
  std::string TempDir() { return tempDir_.empty() ? DetectTempDir() : tempDir_; }
  void SetTempDir(std::string path) { tempDir_ = std::move(path); }

  // The system folder (where a zipped decoder library is unpacked).
  virtual std::string SystemDir() = 0;

  // The special folders the shell-folder registry values name
  // ("AppData", "Desktop", "Personal", "My Pictures", "ProgramFilesDir",
  // "CommonFilesDir", ...), written as the registry holds them (without a
  // trailing delimiter); "" for a name the platform does not know.
  // On Windows these live in the registry itself; other backends answer the
  // registry's "Shell Folders" and "CurrentVersion" reads from here.
  std::string KnownFolder(std::string_view valueName) {
    auto it = knownFolders_.find(std::string(valueName));
    return it != knownFolders_.end() ? it->second : DetectKnownFolder(valueName);
  }
  void SetKnownFolder(std::string valueName, std::string path) { knownFolders_[std::move(valueName)] = std::move(path); }

 protected:
  virtual std::string DetectProgramPath() = 0;
  virtual std::string DetectTempDir() = 0;
  virtual std::string DetectKnownFolder(std::string_view valueName) = 0;

 private:
  std::string programPath_;
  std::string tempDir_;
  std::map<std::string, std::string> knownFolders_;
};

}  // namespace platform
