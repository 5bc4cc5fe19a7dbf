// File and path helpers over std::filesystem.
//
// Paths are kept as narrow strings, as the engine builds them by appending
// names to folders. `PathDelim` is the folder delimiter the engine writes
// ("\" on Windows, "/" elsewhere); every reader accepts both "\" and "/",
// because item names in data files are written on Windows.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace util {

#ifdef _WIN32
inline constexpr char PathDelim = '\\';
#else
inline constexpr char PathDelim = '/';
#endif

// Every path the engine keeps is UTF-8. These turn one into a filesystem
// path and back; a plain std::filesystem::path(std::string) would read the
// bytes in the ANSI code page on Windows and miss any non-ASCII name (a user
// folder such as "C:\Users\José" among them). On Windows a string that is
// not valid UTF-8 is taken as ANSI text, the encoding of data files.
std::filesystem::path PathOf(std::string_view utf8);
std::string Utf8Of(const std::filesystem::path& path);

bool IsPathDelimiter(char c);
// The file-name part: everything after the last "\" or "/" (and, on
// Windows, after a drive colon).
std::string ExtractFileName(std::string_view path);
// The folder part including its trailing delimiter; "" when there is none.
std::string ExtractFilePath(std::string_view path);
// The extension of the file-name part from its last "." on; "" when none.
std::string ExtractFileExt(std::string_view path);
bool EndsWithDelimiter(std::string_view path);
std::string IncludeTrailingDelimiter(std::string_view path);
// The path with every folder delimiter turned into `PathDelim`.
std::string NativePath(std::string_view path);

// True for a name that can only ever mean a file directly inside the folder
// it is appended to: not empty, not "." or "..", no "\", "/", ":" and no
// control characters (NUL included).
bool IsPlainFileName(std::string_view name);

bool FileExists(const std::string& path);       // an existing file (not a folder)
bool DirectoryExists(const std::string& path);  // an existing folder
// Creates the folder and its missing parents; false on failure.
bool ForceDirectories(const std::string& path);
// Makes the file writable again (the "normal" attributes); errors ignored.
void ResetFileAttributes(const std::string& path);
// Renames a file, replacing one of the new name; false on failure.
bool RenameFile(const std::string& from, const std::string& to);
// Deletes a file; false when it could not be deleted.
bool DeleteFileQuiet(const std::string& path);

// Reads a whole file; false when it cannot be opened or read.
bool ReadFileBytes(const std::string& path, std::string& bytes);
// Creates or replaces the file with exactly these bytes; false on failure.
bool WriteFileBytes(const std::string& path, std::string_view bytes);
// Replaces the file with these bytes as one step: the bytes go to a file
// beside it that is then renamed over it, keeping the old file's permission
// bits. A failure (a full disk, a size limit) leaves the old file as it was;
// a crash leaves the old or the new file, never a cut-off one.
bool ReplaceFileBytes(const std::string& path, std::string_view bytes);

// Windows file masks: "*" any run, "?" one character, letter case ignored;
// "*.*" matches every name, also one without a dot.
bool MatchesMask(std::string_view name, std::string_view mask);

// Size of the file in bytes, or -1 when it is not found. Sizes beyond the
// 32-bit range report 2147483647 rather than wrapping into "not found".
std::int32_t FileSizeOf(const std::string& path);
// The whole text with every line ended by CR LF; "" when the file does not
// exist. CR LF, LF and a lone CR all end a line.
std::string LoadTextFile(const std::string& path);
// Writes the text as lines ended by CR LF (the last line ended too); an
// empty text writes an empty file. Does nothing when the path is empty.
void SaveTextToFile(std::string_view text, const std::string& path);

}  // namespace util
