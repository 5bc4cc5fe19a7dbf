/*
 * Parses INI text into blocks of line views with a hash table per section, and joins the blocks
 * into text again. The views point into text_ for lines as read and into written_ for lines stored
 * since, so neither may change in place while blocks or entries refer to them. Reads go from
 * sectionIndex_ to a section and through its table to an entry; writes replace or insert one line
 * of a block and keep the entry in step. SetText() and EraseSection() rebuild everything, which
 * ends the life of views handed out by Find().
 */
#include "util/IniDocument.h"

#include "util/Files.h"
#include "util/Text.h"

namespace util {
namespace {
inline char Lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

// Must fold letters exactly as EqualsNoCase() does: two keys that compare equal have to start
// probing at the same slot.
std::uint32_t HashNoCase(std::string_view s) {
  std::uint32_t h = 2166136261u;  // FNV-1a over the lower-cased bytes
  for (char c : s) {
    h ^= static_cast<unsigned char>(Lower(c));
    h *= 16777619u;
  }
  return h;
}

// "[name]" -> name; empty optional for any other line.
bool SectionName(std::string_view line, std::string_view& name) {
  // The size test also keeps front() and back() off an empty view. "[]" passes and gives an empty
  // name.
  if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
    name = line.substr(1, line.size() - 2);
    return true;
  }
  return false;
}

bool SplitKey(std::string_view line, std::string_view& key, std::string_view& value) {
  if (line.empty() || line.front() == ';') return false;
  size_t eq = line.find('=');
  if (eq == std::string_view::npos) return false;
  key = Trim(line.substr(0, eq));
  // The value keeps the blanks after the "=": "a = b" gives the key "a" and the value " b".
  // ReadInteger() trims it later, ReadString() does not.
  value = line.substr(eq + 1);
  return true;
}
}  // namespace

IniDocument::IniDocument() { Clear(); }
IniDocument::~IniDocument() = default;

void IniDocument::Section::Rehash() {
  // The size stays a power of two, so that size - 1 works as a mask, and at least twice the entry
  // count, so that probing always meets an empty slot. 20 entries need 40 slots and get 64.
  size_t size = 16;
  while (size < entries.size() * 2) size *= 2;
  table.assign(size, 0);
  for (std::uint32_t i = 0; i < entries.size(); ++i) Index(i);
}

void IniDocument::Section::Index(std::uint32_t entry) {
  // With 16 slots the ninth entry gives 18 > 16 and doubles the table. A new section's empty table
  // comes through here on its first key. Rehash() calls back into Index(), but by then the table
  // is large enough to skip this branch.
  if ((entries.size()) * 2 > table.size()) {
    Rehash();  // indexes every entry, this one included
    return;
  }
  const size_t mask = table.size() - 1;
  size_t slot = HashNoCase(entries[entry].key) & mask;
  while (table[slot] != 0) {
    // The first appearance of a key wins: a later duplicate is not indexed.
    if (EqualsNoCase(entries[table[slot] - 1].key, entries[entry].key)) return;
    slot = (slot + 1) & mask;
  }
  table[slot] = entry + 1;
}

const IniDocument::Entry* IniDocument::Section::Lookup(std::string_view key) const {
  // An empty table has no valid mask: size() - 1 would wrap around and the first probe would read
  // out of bounds.
  if (table.empty()) return nullptr;
  const size_t mask = table.size() - 1;
  size_t slot = HashNoCase(key) & mask;
  while (table[slot] != 0) {
    // The returned pointer leads into the entries vector and holds only until the next key is
    // added to the section.
    const Entry& e = entries[table[slot] - 1];
    if (EqualsNoCase(e.key, key)) return &e;
    slot = (slot + 1) & mask;
  }
  return nullptr;
}

void IniDocument::Clear() {
  text_.clear();
  written_.clear();
  blocks_.clear();
  sections_.clear();
  sectionIndex_.clear();
  // There is always at least one block, for the lines before the first section. Other methods call
  // blocks_.front() and blocks_.back() without a check.
  blocks_.push_back(std::make_unique<Block>());
  lineEnd_ = "\r\n";
  finalLineEnd_ = true;
  byteOrderMark_ = false;
  open_ = false;
  fileName_.clear();
}

void IniDocument::SetText(std::string text) {
  Clear();
  // The text has to reach its final place before Parse() runs, since every view is taken from
  // text_.
  text_ = std::move(text);
  open_ = true;
  Parse();
}

void IniDocument::LoadFromFile(const std::string& path) {
  std::string bytes;
  if (!ReadFileBytes(path, bytes)) bytes.clear();
  SetText(std::move(bytes));
  // SetText() clears the file name, so it is set afterwards.
  fileName_ = path;
}

void IniDocument::Parse() {
  std::string_view all(text_);
  // A UTF-8 byte-order mark stands before the first line, not in it: it
  // would otherwise hide the first section's header. Text() puts it back.
  constexpr std::string_view kBom = "\xEF\xBB\xBF";
  byteOrderMark_ = all.substr(0, kBom.size()) == kBom;
  if (byteOrderMark_) all.remove_prefix(kBom.size());
  size_t firstEnd = all.find_first_of("\r\n");
  if (firstEnd != std::string_view::npos)
    lineEnd_ = (all[firstEnd] == '\r' && firstEnd + 1 < all.size() && all[firstEnd + 1] == '\n') ? "\r\n"
               : all[firstEnd] == '\r'                                                         ? "\r"
                                                                                                : "\n";
  // An empty text counts as ended, so that the first line written to it gets a line end.
  finalLineEnd_ = all.empty() || all.back() == '\n' || all.back() == '\r';

  Block* block = blocks_.back().get();
  Section* section = nullptr;
  size_t pos = 0;
  while (pos < all.size()) {
    size_t end = all.find_first_of("\r\n", pos);
    if (end == std::string_view::npos) end = all.size();
    std::string_view raw = all.substr(pos, end - pos);
    pos = end;
    if (pos < all.size()) {
      // CR LF is one line break; a lone CR or LF is one too. "a\r\n\r\nb" gives the three lines
      // "a", "" and "b".
      if (all[pos] == '\r' && pos + 1 < all.size() && all[pos + 1] == '\n') pos += 2;
      else ++pos;
    }

    std::string_view line = Trim(raw);
    std::string_view name;
    if (SectionName(line, name)) {
      blocks_.push_back(std::make_unique<Block>());
      block = blocks_.back().get();
      block->lines.push_back(raw);
      std::string lower = LowerCase(name);
      auto it = sectionIndex_.find(lower);
      if (it == sectionIndex_.end()) {
        sections_.push_back(std::make_unique<Section>());
        section = sections_.back().get();
        section->block = block;
        sectionIndex_.emplace(std::move(lower), section);
      } else {
        // A repeated section gets a block of its own but shares the first one's Section. With
        // "[A]", "x=1", "[a]", "x=2", "y=3" both headers lead to one section, where x is 1 and y
        // is 3.
        section = it->second;
      }
      continue;
    }
    block->lines.push_back(raw);
    std::string_view key, value;
    if (section && SplitKey(line, key, value)) {
      // The entry remembers its own block, which for a repeated section is not section->block.
      section->entries.push_back(Entry{key, value, block, std::uint32_t(block->lines.size() - 1)});
    }
  }
  for (auto& s : sections_) s->Rehash();
}

std::string IniDocument::Text() const {
  std::string out;
  size_t estimate = text_.size();
  for (const std::string& w : written_) estimate += w.size() + 2;
  out.reserve(estimate + 16);
  if (byteOrderMark_) out.append("\xEF\xBB\xBF");
  // Line ends go between lines; whether one follows the last line is decided after the loop. A
  // document without lines stays empty.
  bool first = true;
  for (const auto& block : blocks_) {
    for (std::string_view line : block->lines) {
      if (!first) out.append(lineEnd_);
      out.append(line);
      first = false;
    }
  }
  if (!first && finalLineEnd_) out.append(lineEnd_);
  return out;
}

void IniDocument::EraseSection(std::string_view section) {
  if (!SectionExists(section)) return;
  // Taken before the rebuild, and compared in lower case so that each spelling of the header
  // matches.
  const std::string lower = LowerCase(section);
  std::string out = byteOrderMark_ ? "\xEF\xBB\xBF" : "";
  bool first = true;
  for (const auto& block : blocks_) {
    std::string_view name;
    if (block != blocks_.front() && !block->lines.empty() && SectionName(Trim(block->lines.front()), name) &&
        LowerCase(name) == lower)
      continue;
    for (std::string_view line : block->lines) {
      if (!first) out.append(lineEnd_);
      out.append(line);
      first = false;
    }
  }
  if (!first && finalLineEnd_) out.append(lineEnd_);
  const std::string lineEnd = lineEnd_;
  std::string fileName = fileName_;
  // The remaining lines, written ones included, become the new text_ and are parsed afresh. That
  // resets the file name, and the line end would fall back to CR LF if no line break were left, so
  // both are put back.
  SetText(std::move(out));
  lineEnd_ = lineEnd;
  fileName_ = std::move(fileName);
}

bool IniDocument::SaveToFile(const std::string& path) const { return ReplaceFileBytes(path, Text()); }

IniDocument::Section* IniDocument::FindSection(std::string_view name) {
  auto it = sectionIndex_.find(LowerCase(name));
  return it == sectionIndex_.end() ? nullptr : it->second;
}

const IniDocument::Section* IniDocument::FindSection(std::string_view name) const {
  auto it = sectionIndex_.find(LowerCase(name));
  return it == sectionIndex_.end() ? nullptr : it->second;
}

bool IniDocument::SectionExists(std::string_view section) const { return FindSection(section) != nullptr; }

std::vector<std::string> IniDocument::Keys(std::string_view section) const {
  std::vector<std::string> keys;
  if (const Section* s = FindSection(section)) {
    keys.reserve(s->entries.size());
    for (const Entry& e : s->entries) keys.emplace_back(e.key);
  }
  return keys;
}

std::optional<std::string_view> IniDocument::Find(std::string_view section, std::string_view key) const {
  const Section* s = FindSection(section);
  if (!s) return std::nullopt;
  const Entry* e = s->Lookup(key);
  if (!e) return std::nullopt;
  return e->value;
}

std::string IniDocument::ReadString(std::string_view section, std::string_view key, std::string_view def) const {
  auto v = Find(section, key);
  return std::string(v ? *v : def);
}

std::int32_t IniDocument::ReadInteger(std::string_view section, std::string_view key, std::int32_t def) const {
  auto v = Find(section, key);
  if (!v) return def;
  return StrToIntDef(Trim(*v), def);
}

bool IniDocument::ReadBool(std::string_view section, std::string_view key, bool def) const {
  // The default passes through as 1 or 0, so "yes" gives def, while "-5" gives true.
  return ReadInteger(section, key, def ? 1 : 0) != 0;
}

std::string_view IniDocument::Store(std::string text) {
  // Adding to the end of a deque leaves its other strings where they are, so views into them stay
  // valid. A vector could move them when it grows. Texts that a later write replaces stay here
  // until Clear().
  written_.push_back(std::move(text));
  return written_.back();
}

void IniDocument::WriteString(std::string_view section, std::string_view key, std::string_view value) {
  open_ = true;
  Section* s = FindSection(section);
  if (!s) {
    // A new section at the end, set off by an empty line.
    Block* last = blocks_.back().get();
    if (!last->lines.empty() && !Trim(last->lines.back()).empty()) last->lines.push_back(std::string_view());
    blocks_.push_back(std::make_unique<Block>());
    Block* block = blocks_.back().get();
    std::string_view header = Store("[" + std::string(section) + "]");
    block->lines.push_back(header);
    sections_.push_back(std::make_unique<Section>());
    s = sections_.back().get();
    s->block = block;
    sectionIndex_.emplace(LowerCase(section), s);
    finalLineEnd_ = true;
  }
  if (const Entry* found = s->Lookup(key)) {
    Entry& e = const_cast<Entry&>(*found);
    std::string_view line = Store(std::string(e.key) + "=" + std::string(value));
    // The line is built anew, so "a = 1" set to 2 becomes "a=2". The key keeps its spelling in the
    // document, whatever case the caller used.
    e.block->lines[e.line] = line;
    e.value = line.substr(e.key.size() + 1);
    return;
  }
  // A new key goes after the last non-empty line of the section.
  Block* block = s->block;
  // Index 0 is the header, so the search stops at 1. For "[S]", "a=1", "" it starts at 3 and ends
  // at 2: the new key goes after "a=1" and the empty line moves down.
  std::uint32_t at = std::uint32_t(block->lines.size());
  while (at > 1 && Trim(block->lines[at - 1]).empty()) --at;
  std::string_view line = Store(std::string(key) + "=" + std::string(value));
  block->lines.insert(block->lines.begin() + at, line);
  for (Entry& e : s->entries)  // a block's keys all belong to its section
    if (e.block == block && e.line >= at) ++e.line;
  // Both views point into the stored line, not into the caller's arguments, which may be gone
  // after the call.
  s->entries.push_back(Entry{line.substr(0, key.size()), line.substr(key.size() + 1), block, at});
  s->Index(std::uint32_t(s->entries.size() - 1));
  // If the new line is now the last of the document, it gets a line end even when the text read
  // had none.
  if (blocks_.back().get() == block && at == block->lines.size() - 1) finalLineEnd_ = true;
}

void IniDocument::WriteInteger(std::string_view section, std::string_view key, std::int32_t value) {
  WriteString(section, key, std::to_string(value));
}

void IniDocument::WriteBool(std::string_view section, std::string_view key, bool value) {
  WriteString(section, key, value ? "1" : "0");
}

}  // namespace util
