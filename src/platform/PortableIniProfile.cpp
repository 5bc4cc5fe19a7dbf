/*
 * Looks up and changes single values in an INI text file, splitting the whole file into lines on
 * each call and keeping nothing in between. Reading and writing share the same line parsers, which
 * hand back views into the line they were given, so that line must outlive them. Writing edits the
 * line list and puts the whole file back, so comments, blank lines and other sections survive.
 */
#include "platform/PortableIniProfile.h"

#include <filesystem>
#include <vector>

#include "util/Files.h"
#include "util/Text.h"

namespace platform {
namespace {
// CR LF, a lone CR and a lone LF each end one line. Blank lines are kept as empty strings:
// "a\r\n\r\nb" gives "a", "" and "b". A final line break adds no extra line.
std::vector<std::string> Lines(const std::string& bytes) {
  std::vector<std::string> lines;
  size_t pos = 0;
  while (pos < bytes.size()) {
    size_t end = bytes.find_first_of("\r\n", pos);
    if (end == std::string::npos) end = bytes.size();
    lines.push_back(bytes.substr(pos, end - pos));
    pos = end;
    if (pos < bytes.size() && bytes[pos] == '\r') ++pos;
    if (pos < bytes.size() && bytes[pos] == '\n') ++pos;
  }
  return lines;
}

// The section named by a "[name]" line (text up to the first "]"), or false.
bool SectionOf(std::string_view line, std::string_view& name) {
  line = util::Trim(line);
  if (line.empty() || line.front() != '[') return false;
  size_t close = line.find(']');
  name = util::Trim(line.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
  return true;
}

bool KeyOf(std::string_view line, std::string_view& key, std::string_view& value) {
  line = util::Trim(line);
  if (line.empty() || line.front() == ';') return false;
  size_t eq = line.find('=');
  if (eq == std::string_view::npos) return false;
  key = util::Trim(line.substr(0, eq));
  value = util::Trim(line.substr(eq + 1));
  return true;
}

std::string Unquote(std::string_view v) {
  // Strips one matching pair only; the length test keeps a lone quote character from counting as
  // both ends.
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
    return std::string(v.substr(1, v.size() - 2));
  return std::string(v);
}
}  // namespace

std::string PortableIniProfile::ReadString(const std::string& file, std::string_view section, std::string_view key,
                                           std::string_view def) {
  std::string bytes;
  if (util::ReadFileBytes(file, bytes)) {
    bool inSection = false;
    for (const std::string& line : Lines(bytes)) {
      std::string_view name, k, v;
      if (SectionOf(line, name)) {
        // A later section of the same name switches matching on again, so the first matching key
        // across all of them wins.
        inSection = util::EqualsNoCase(name, section);
      } else if (inSection && KeyOf(line, k, v) && util::EqualsNoCase(k, util::Trim(key))) {
        return Unquote(v);
      }
    }
  }
  // Reached only when no line matched; a key present with an empty value returns empty, not the
  // default.
  std::string d(def);
  while (!d.empty() && (d.back() == ' ' || d.back() == '\t')) d.pop_back();
  return d;
}

bool PortableIniProfile::WriteString(const std::string& file, std::string_view section, std::string_view key,
                                     std::string_view value) {
  std::string bytes;
  util::ReadFileBytes(file, bytes);
  std::vector<std::string> lines = Lines(bytes);
  std::string entry = std::string(util::Trim(key)) + "=" + std::string(value);

  bool inSection = false, done = false;
  size_t sectionEnd = std::string::npos;  // insert position for a new key
  for (size_t i = 0; i < lines.size() && !done; ++i) {
    std::string_view name, k, v;
    if (SectionOf(lines[i], name)) {
      if (inSection) break;
      inSection = util::EqualsNoCase(name, section);
      if (inSection) sectionEnd = i + 1;
    } else if (inSection) {
      if (KeyOf(lines[i], k, v) && util::EqualsNoCase(k, util::Trim(key))) {
        // The new text is complete before the assignment replaces the storage that k points into.
        lines[i] = std::string(k) + "=" + std::string(value);  // the key keeps its spelling
        done = true;
      } else if (!util::Trim(lines[i]).empty()) {
        // Blank lines don't advance the insert position, so a new key lands before the gap that
        // precedes the next section.
        sectionEnd = i + 1;
      }
    }
  }
  if (!done) {
    if (sectionEnd != std::string::npos) {
      lines.insert(lines.begin() + std::ptrdiff_t(sectionEnd), entry);
    } else {
      lines.push_back("[" + std::string(section) + "]");
      lines.push_back(entry);
    }
  }
  std::string out;
  for (const std::string& line : lines) out.append(line).append("\r\n");

  return util::ReplaceFileBytes(file, out);
}

}  // namespace platform
