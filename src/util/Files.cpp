/*
 * Splits, checks and converts path strings, and reads, writes and matches files named by them.
 * Disk access converts the string with PathOf at the point of use and, in the filesystem calls,
 * collects errors in an error_code, so that failures come back as return values. Loading and
 * saving text share one line splitter, which is why both end up with CR LF endings. Saving then
 * passes through ReplaceFileBytes, which writes a temporary file and renames it over the target.
 * No state is kept between calls.
 */
#include "util/Files.h"

#include <filesystem>
#include <fstream>
#include <limits>
#include <system_error>

#include "util/Text.h"

namespace fs = std::filesystem;

namespace util {

bool IsPathDelimiter(char c) { return c == '\\' || c == '/'; }

namespace {
// Gives the index just past the last delimiter: 2 for "a/b.txt", 0 when there is none, and the
// full length for "a/", where the name part is empty. Cutting at this one index makes folder part
// plus name part equal the original path.
size_t FileNameStart(std::string_view path) {
  size_t start = 0;
  for (size_t i = 0; i < path.size(); ++i) {
    if (IsPathDelimiter(path[i])) start = i + 1;
#ifdef _WIN32
    if (path[i] == ':') start = i + 1;
#endif
  }
  return start;
}

// Empty lines in the middle are kept: "a\r\n\nb" gives "a", "" and "b". The CR LF pair is
// swallowed as one break, otherwise it would add an empty line of its own.
std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  size_t i = 0, start = 0;
  while (i < text.size()) {
    char c = text[i];
    if (c == '\r' || c == '\n') {
      lines.emplace_back(text.substr(start, i - start));
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      start = ++i;
    } else {
      ++i;
    }
  }
  // Only a non-empty rest counts as a line, so "a\n" gives one line and not two, and an empty text
  // gives none.
  if (start < text.size()) lines.emplace_back(text.substr(start));
  return lines;
}
}  // namespace

std::string ExtractFileName(std::string_view path) { return std::string(path.substr(FileNameStart(path))); }

std::string ExtractFilePath(std::string_view path) { return std::string(path.substr(0, FileNameStart(path))); }

std::string ExtractFileExt(std::string_view path) {
  std::string_view name = path.substr(FileNameStart(path));
  // Searching the name part alone keeps a dot in a folder from counting: "dir.x/file" has no
  // extension. A name such as ".cfg" is all extension.
  size_t dot = name.rfind('.');
  return dot == std::string_view::npos ? std::string() : std::string(name.substr(dot));
}

bool EndsWithDelimiter(std::string_view path) { return !path.empty() && IsPathDelimiter(path.back()); }

std::string IncludeTrailingDelimiter(std::string_view path) {
  std::string r(path);
  if (!EndsWithDelimiter(r)) r += PathDelim;
  return r;
}

std::string NativePath(std::string_view path) {
  std::string r(path);
  for (char& c : r)
    if (IsPathDelimiter(c)) c = PathDelim;
  return r;
}

bool IsPlainFileName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (char c : name) {
    // The cast matters where char is signed: the bytes of non-ASCII UTF-8 letters would be
    // negative there, fall below 0x20 and get the name refused.
    if (static_cast<unsigned char>(c) < 0x20 || c == '\\' || c == '/' || c == ':') return false;
  }
  return true;
}

fs::path PathOf(std::string_view utf8) {
#ifdef _WIN32
  // A name from a data file written on Windows may be ANSI text: the narrow
  // constructor reads it in the system's code page, as it was written.
  if (!IsValidUtf8(utf8)) return fs::path(std::string(utf8));
#endif
  return fs::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string Utf8Of(const fs::path& path) {
  const std::u8string s = path.u8string();
  return std::string(s.begin(), s.end());
}

bool FileExists(const std::string& path) {
  if (path.empty()) return false;
  std::error_code ec;
  auto st = fs::status(PathOf(path), ec);
  return !ec && fs::exists(st) && !fs::is_directory(st);
}

bool DirectoryExists(const std::string& path) {
  if (path.empty()) return false;
  std::error_code ec;
  return fs::is_directory(PathOf(path), ec);
}

bool ForceDirectories(const std::string& path) {
  if (path.empty()) return false;
  std::error_code ec;
  fs::create_directories(PathOf(path), ec);
  // create_directories also returns false when the folder was already there, so success is judged
  // by whether the folder exists afterwards.
  return DirectoryExists(path);
}

void ResetFileAttributes(const std::string& path) {
  std::error_code ec;
  fs::permissions(PathOf(path), fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::add, ec);
}

bool RenameFile(const std::string& from, const std::string& to) {
  std::error_code ec;
  fs::rename(PathOf(from), PathOf(to), ec);
  return !ec;
}

bool DeleteFileQuiet(const std::string& path) {
  std::error_code ec;
  // A file that was not there gives false as well, because remove then reports no error but also
  // nothing removed.
  return fs::remove(PathOf(path), ec) && !ec;
}

// When opening or sizing fails, `bytes` keeps its old content; when the read itself fails, it has
// already been resized, so use it only after true.
bool ReadFileBytes(const std::string& path, std::string& bytes) {
  std::ifstream in(PathOf(path), std::ios::binary);
  if (!in) return false;
  in.seekg(0, std::ios::end);
  std::streamoff size = in.tellg();
  if (size < 0) return false;
  in.seekg(0, std::ios::beg);
  bytes.resize(size_t(size));
  if (size > 0 && !in.read(bytes.data(), size)) return false;
  return true;
}

bool WriteFileBytes(const std::string& path, std::string_view bytes) {
  std::ofstream out(PathOf(path), std::ios::binary | std::ios::trunc);
  if (!out) return false;
  out.write(bytes.data(), std::streamsize(bytes.size()));
  // Closing flushes the buffer, so a disk that fills up at the last moment still shows in the
  // stream state tested next.
  out.close();
  return bool(out);
}

bool ReplaceFileBytes(const std::string& path, std::string_view bytes) {
  if (path.empty()) return false;
  // Keeping the temporary file in the target's folder lets the rename stay within one file system,
  // where it can replace the old file in one step.
  const std::string temp = path + ".tmp~";
  if (!WriteFileBytes(temp, bytes)) {
    DeleteFileQuiet(temp);
    return false;
  }
  std::error_code ec;
  auto old = fs::status(PathOf(path), ec);
  // The bits are copied before the rename, so the new file does not appear under its final name
  // with default permissions. A failure here does not stop the replacement.
  if (!ec && fs::exists(old)) fs::permissions(PathOf(temp), old.permissions(), fs::perm_options::replace, ec);
  if (!RenameFile(temp, path)) {
    DeleteFileQuiet(temp);
    return false;
  }
  return true;
}

bool MatchesMask(std::string_view name, std::string_view mask) {
  if (mask == "*.*" || mask == "*") return true;
  // Folds ASCII letters only; other bytes have to match exactly.
  auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
  // Iterative wildcard match with one back-tracking point.
  size_t n = 0, m = 0, starM = std::string_view::npos, starN = 0;
  while (n < name.size()) {
    if (m < mask.size() && mask[m] == '*') {
      // Remembering just the latest star is enough, since whatever an earlier one could absorb,
      // the later one can absorb too.
      starM = m++;
      starN = n;
    } else if (m < mask.size() && (mask[m] == '?' || lower(mask[m]) == lower(name[n]))) {
      ++n;
      ++m;
    } else if (starM != std::string_view::npos) {
      // On a mismatch the star takes one more character and matching resumes behind it. With name
      // "aab" and mask "*ab", the first try fails at the second "a", the star then takes the first
      // "a", and "ab" fits.
      m = starM + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (m < mask.size() && mask[m] == '*') ++m;
  return m == mask.size();
}

std::int32_t FileSizeOf(const std::string& path) {
  if (!FileExists(path)) return -1;
  std::error_code ec;
  auto size = fs::file_size(PathOf(path), ec);
  if (ec) return -1;
  // Clamping before the cast keeps a file of 3 GB from turning into a negative number.
  if (size > std::uintmax_t(std::numeric_limits<std::int32_t>::max())) return std::numeric_limits<std::int32_t>::max();
  return std::int32_t(size);
}

std::string LoadTextFile(const std::string& path) {
  std::string bytes;
  if (!FileExists(path) || !ReadFileBytes(path, bytes)) return std::string();
  std::string text;
  text.reserve(bytes.size() + 2);
  for (const std::string& line : SplitLines(bytes)) text.append(line).append("\r\n");
  return text;
}

void SaveTextToFile(std::string_view text, const std::string& path) {
  if (path.empty()) return;
  std::string out;
  out.reserve(text.size() + 2);
  for (const std::string& line : SplitLines(text)) out.append(line).append("\r\n");
  ReplaceFileBytes(path, out);
}

}  // namespace util
