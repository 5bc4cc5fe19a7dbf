// An INI document held in memory as the text it was read from.
//
// Reading: a line "[name]" opens a section, a line "key=value" inside a
// section is a key (the value is the rest of the line after the first "=";
// the line itself is trimmed of outer blanks first). Empty lines, ";"
// comments, lines without "=" and lines before the first section are kept
// but are not keys. Sections and keys compare without regard to letter case;
// a name that appears twice counts by its first appearance.
//
// Lookups are hashed: each section keeps an open-addressing table over its
// keys, so a section of tens of thousands of keys answers in constant time
// and loading costs one pass over the text.
//
// Writing changes only the line of the key written (or adds one line at the
// end of its section, or a new section at the end); every other line is
// written back byte for byte, a UTF-8 byte-order mark included. Saving
// replaces the file in one step (see ReplaceFileBytes). Standard library only.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace util {

class IniDocument {
 public:
  IniDocument();
  ~IniDocument();
  IniDocument(const IniDocument&) = delete;
  IniDocument& operator=(const IniDocument&) = delete;

  // Replaces the content with this text.
  void SetText(std::string text);
  // Reads the file; a missing or unreadable file gives an empty document.
  // Either way the document counts as open afterwards.
  void LoadFromFile(const std::string& path);
  void Clear();
  bool IsOpen() const { return open_; }
  const std::string& FileName() const { return fileName_; }

  // The whole document as text, with the line ends it was read with
  // (CR LF for a new document).
  std::string Text() const;
  // Writes Text() to the file, replacing it; false on failure.
  bool SaveToFile(const std::string& path) const;

  bool SectionExists(std::string_view section) const;
  // Every key of the section as written, in file order.
  std::vector<std::string> Keys(std::string_view section) const;
  std::optional<std::string_view> Find(std::string_view section, std::string_view key) const;
  bool KeyExists(std::string_view section, std::string_view key) const { return Find(section, key).has_value(); }

  std::string ReadString(std::string_view section, std::string_view key, std::string_view def) const;
  // Decimal, or hexadecimal after "0x"; a missing or unreadable value gives `def`.
  std::int32_t ReadInteger(std::string_view section, std::string_view key, std::int32_t def) const;
  // An integer: 0 false, anything else true; otherwise `def`.
  bool ReadBool(std::string_view section, std::string_view key, bool def) const;

  // Removes every appearance of the section, its header and its lines.
  void EraseSection(std::string_view section);

  void WriteString(std::string_view section, std::string_view key, std::string_view value);
  void WriteInteger(std::string_view section, std::string_view key, std::int32_t value);
  void WriteBool(std::string_view section, std::string_view key, bool value);

 private:
  struct Block;
  struct Entry {
    std::string_view key;
    std::string_view value;
    Block* block;        // the block holding the key's line
    std::uint32_t line;  // index of that line in the block
  };
  // A run of lines: the lines before the first section, or one section
  // header with the lines up to the next header.
  struct Block {
    std::vector<std::string_view> lines;
  };
  struct Section {
    Block* block = nullptr;  // first appearance
    std::vector<Entry> entries;
    std::vector<std::uint32_t> table;  // entry index + 1; 0 = empty slot
    void Rehash();
    void Index(std::uint32_t entry);
    const Entry* Lookup(std::string_view key) const;
  };

  void Parse();
  Section* FindSection(std::string_view name);
  const Section* FindSection(std::string_view name) const;
  std::string_view Store(std::string text);

  std::string text_;                 // the text as read
  std::deque<std::string> written_;  // texts of lines changed or added since
  std::vector<std::unique_ptr<Block>> blocks_;  // in file order
  std::vector<std::unique_ptr<Section>> sections_;
  std::unordered_map<std::string, Section*> sectionIndex_;  // lower-cased name
  std::string lineEnd_ = "\r\n";
  bool finalLineEnd_ = true;
  bool byteOrderMark_ = false;  // the text began with a UTF-8 byte-order mark
  bool open_ = false;
  std::string fileName_;
};

}  // namespace util
