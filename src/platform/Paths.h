// Where the program is and where it may keep files.
//
// TempDir and SystemDir end with the platform's folder delimiter. The program
// path and the temporary folder can be overridden (saverkit looks at a saver
// file as if it were that program, in a scratch folder; tests do the same).
#pragma once

#include <map>
#include <optional>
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

  // The engine's own library folder: where the engine's installation keeps
  // the libraries it loads at run time (the MPEG decoder library), written
  // only by whoever installed the engine (on Linux the package's folder
  // under /usr/lib, on Windows the system folder). Ends with the folder
  // delimiter; "" when there is none. Never the folder of a saver's program
  // file: a saver is run from wherever it was downloaded to.
  std::string EngineLibraryDir() { return engineLibraryDir_ ? *engineLibraryDir_ : DetectEngineLibraryDir(); }
  void SetEngineLibraryDir(std::string path) { engineLibraryDir_ = std::move(path); }

  // The display this run shows on, as a plain file name ("x11-0" for the X
  // display ":0", "wl-wayland-1" for a Wayland display): copies on two
  // displays of one user are two sessions, each with its own instance rule
  // and working folder. "" where the system keeps sessions apart by itself
  // (Windows) or there is no display.
  virtual std::string DisplayKey() { return std::string(); }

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
  virtual std::string DetectEngineLibraryDir() { return std::string(); }

 private:
  std::string programPath_;
  std::string tempDir_;
  std::map<std::string, std::string> knownFolders_;
  std::optional<std::string> engineLibraryDir_;
};

}  // namespace platform
