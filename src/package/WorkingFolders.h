// The folders and paths of a run, extraction of packaged items on demand,
// the end-of-run clean-up, and the folder, file, registry and profile
// helpers that go with them.
//
// Folder values end with the platform's folder delimiter (util::PathDelim),
// since callers append file names to them directly.
#pragma once

#include <string>
#include <vector>

#include "platform/Registry.h"

namespace package {

// The per-user working folder (temporary folder + "Sevrin"); "" when the
// platform refused the temporary folder (the run is then unpackaged).
inline std::string WorkDir;
inline std::string AppDataDir;    // application-data folder + "Sevrin"
inline std::string SystemDir;
inline std::string ExeDir;        // folder of the program file
inline std::string InstallDir;    // installed sample files, readme, backgrounds
inline std::string SaverName;     // program file name without extension
inline std::string DataFilePath;  // where the data file is read from
inline std::string TempImagePath; // AppDataDir + "tempimagefile"

// Process start: WorkDir (with its "tmp" folder), SystemDir, AppDataDir.
void PrepareWorkingFolders();
// First step of the settings load: ExeDir, SaverName, DataFilePath (for an
// unpackaged program), InstallDir, TempImagePath.
void ResolvePaths();
// True when a file for the item exists afterwards; `path` becomes the path
// where it was looked for (WorkDir + its file name unless it existed as
// given). `itemKey` is the item's file name as written in the data file.
//
// On the main thread the item is copied by a worker thread while the main
// thread handles the window's messages (after a first short wait, in which
// a small item is done without any): a key that ends the show, the window
// closing or a signal then stops the copy within a few milliseconds
// (ExtractionStopRequested, asked after each round of messages). Handlers
// run meanwhile must not start another picture: ExtractionWaiting tells
// them. An extraction asked for from such a handler waits for the running
// one without handling messages and then runs on the spot.
bool ExtractPackagedItem(std::string& path, const std::string& itemKey);
// True while the main thread handles messages waiting for an extraction.
bool ExtractionWaiting();
// Makes the MPEG decoder library available (packaged programs only): the
// saver's own item goes into WorkDir (never into the system folder), where
// the music player loads it by full path.
void ExtractDecoderLibrary();
// The folder the music player loads the decoder library from, by full path:
// WorkDir when a packaged saver's own copy lies there, else the engine's
// own library folder (Paths::EngineLibraryDir); "" when there is neither.
std::string DecoderLibraryFolder();
// Process end: deletes the files of WorkDir, WorkDir\tmp and WorkDir\build.
void CleanWorkingFolders();
// Deletes every file (not the folders) of the folder; failures ignored.
void DeleteFolderFiles(const std::string& folder);

// Resets every value of this header and of the package reader (tests and
// tools start from a clean state).
void ResetSaverState();

std::string GetTempDir();
std::string GetSystemDir();
std::string GetExeDir();
// A special folder by index (0 "AppData" ... 19 "ProgramFilesDir" ...)
// from the registry, with a trailing delimiter; "" when it cannot be read.
std::string GetShellFolder(int index);
// The shell's display name of the file; the path unchanged when none.
std::string GetShellDisplayName(const std::string& path);
// The file-name part without its extension: cut at the first place where
// the extension text occurs, so "a.scr.scr" gives "a".
std::string FileNameWithoutExt(const std::string& path);
// The names of the files (no folders) in the folder that match the mask,
// without their last extension unless `withExtension`.
void ListFiles(const std::string& folder, const std::string& mask, bool withExtension, std::vector<std::string>& list);
// Writes the bytes unchanged, creating or replacing the file; nothing for
// an empty text.
void SaveStringToFile(const std::string& text, const std::string& path);
// The value as text (the default value for an empty name); "" when the key
// does not open or the value does not exist or is not text.
std::string ReadRegistryString(platform::RegistryRoot root, const std::string& keyPath, const std::string& valueName);
std::string ReadIniString(const std::string& file, const std::string& section, const std::string& key,
                          const std::string& def);
void WriteIniString(const std::string& file, const std::string& section, const std::string& key,
                    const std::string& value);

}  // namespace package
