/*
 * Keeps registry keys in a sorted map under their lower-cased full path and turns that map into
 * text and back. A key object stores only its path and a reference to the registry, so it looks
 * its values up anew on each call and must not outlive the registry. Writes go through Mutate or
 * MutateLater, where a derived backend can reload and save around the change. Reads take stored
 * values first and then the folder answers of the Paths service.
 */
#include "platform/MemoryRegistry.h"

#include <cstdio>

#include "platform/Paths.h"
#include "platform/Service.h"
#include "util/Text.h"

namespace platform {
namespace {
const char* RootName(RegistryRoot root) {
  return root == RegistryRoot::CurrentUser ? "HKEY_CURRENT_USER" : "HKEY_LOCAL_MACHINE";
}

// "\a\\b\" -> "a\b": the path without empty parts.
std::string NormalisePath(std::string_view path) {
  std::string out;
  size_t i = 0;
  while (i < path.size()) {
    size_t j = path.find('\\', i);
    if (j == std::string_view::npos) j = path.size();
    if (j > i) {
      if (!out.empty()) out += '\\';
      out.append(path.substr(i, j - i));
    }
    i = j + 1;
  }
  return out;
}

const char* const kShellFolders = "hkey_current_user\\software\\microsoft\\windows\\currentversion\\explorer\\shell folders";
const char* const kUserShellFolders =
    "hkey_current_user\\software\\microsoft\\windows\\currentversion\\explorer\\user shell folders";
const char* const kCurrentVersion = "hkey_local_machine\\software\\microsoft\\windows\\currentversion";

// Expects the full path, root included and already lower-cased, as the three constants are
// written.
bool IsVirtualKey(const std::string& lowerPath) {
  return lowerPath == kShellFolders || lowerPath == kUserShellFolders || lowerPath == kCurrentVersion;
}

// Keeps a value on one line, because Deserialize splits the text at each newline before it looks
// at quotes. C:\Savers is written as C:\\Savers, and ReadQuoted undoes it.
std::string Escape(std::string_view s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '"': out += "\\\""; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\0': out += "\\0"; break;
      default: out += c;
    }
  }
  return out;
}

// Reads a quoted, escaped text starting at s[i] == '"'; advances i past it.
bool ReadQuoted(std::string_view s, size_t& i, std::string& out) {
  if (i >= s.size() || s[i] != '"') return false;
  ++i;
  out.clear();
  while (i < s.size()) {
    char c = s[i++];
    if (c == '"') return true;
    if (c == '\\' && i < s.size()) {
      char e = s[i++];
      out += e == 'n' ? '\n' : e == 'r' ? '\r' : e == '0' ? '\0' : e;
    } else {
      out += c;
    }
  }
  return false;
}
}  // namespace

class MemoryRegistryKey : public RegistryKey {
 public:
  MemoryRegistryKey(MemoryRegistry& reg, std::string lowerPath, std::string displayPath)
      : reg_(reg), lower_(std::move(lowerPath)), display_(std::move(displayPath)) {}

  bool ValueExists(std::string_view name) override {
    return reg_.FindValue(lower_, name) != nullptr || reg_.VirtualValue(lower_, name).has_value();
  }

  std::optional<std::int32_t> ReadInteger(std::string_view name) override {
    if (const auto* v = reg_.FindValue(lower_, name)) {
      if (!v->isInteger) throw RegistryTypeError("Invalid data type for '" + std::string(name) + "'");
      return v->integer;
    }
    // The folder answers are text, so reading one as an integer throws just as a stored text does;
    // only a value found nowhere gives nullopt.
    if (reg_.VirtualValue(lower_, name)) throw RegistryTypeError("Invalid data type for '" + std::string(name) + "'");
    return std::nullopt;
  }

  std::optional<std::string> ReadString(std::string_view name) override {
    if (const auto* v = reg_.FindValue(lower_, name)) {
      if (v->isInteger) throw RegistryTypeError("Invalid data type for '" + std::string(name) + "'");
      return v->text;
    }
    return reg_.VirtualValue(lower_, name);
  }

  std::vector<std::string> ValueNames() override {
    // Reloads first, so the list can show values a backend's store gained since the key was
    // opened. It holds stored values only, ordered by lower-cased name but spelled as written;
    // folder answers are not listed.
    reg_.Refresh();
    std::vector<std::string> names;
    auto it = reg_.keys_.find(lower_);
    if (it != reg_.keys_.end())
      for (const auto& [lower, value] : it->second.values) names.push_back(value.name);
    return names;
  }

  void WriteInteger(std::string_view name, std::int32_t value) override {
    MemoryRegistry::Value v;
    v.name = std::string(name);
    v.isInteger = true;
    v.integer = value;
    reg_.Mutate([&] { reg_.SetValue(lower_, display_, v); });
  }

  void WriteIntegers(const std::vector<std::pair<std::string, std::int32_t>>& values) override {
    if (values.empty()) return;
    // Captures copies and not this key: the change may run later, on another thread and on another
    // registry object, when this key may be gone.
    reg_.MutateLater([lower = lower_, display = display_, values](MemoryRegistry& reg) {
      for (const auto& [name, value] : values) {
        MemoryRegistry::Value v;
        v.name = name;
        v.isInteger = true;
        v.integer = value;
        reg.SetValue(lower, display, v);
      }
    });
  }

  void WriteString(std::string_view name, std::string_view value) override {
    MemoryRegistry::Value v;
    v.name = std::string(name);
    v.text = std::string(value);
    reg_.Mutate([&] { reg_.SetValue(lower_, display_, v); });
  }

 private:
  MemoryRegistry& reg_;
  std::string lower_, display_;
};

std::unique_ptr<RegistryKey> MemoryRegistry::OpenKey(RegistryRoot root, std::string_view path, bool create) {
  Refresh();
  std::string rel = NormalisePath(path);
  std::string display = std::string(RootName(root)) + (rel.empty() ? "" : "\\" + rel);
  std::string lower = util::LowerCase(display);
  if (!KeyExists(lower)) {
    if (!create) return nullptr;
    // Mutate throws when a backend cannot store the new key; the caller then gets nullptr, as for
    // a missing key.
    try {
      Mutate([&] {
        // Looks again inside the change, since Mutate may have reloaded the store and brought in
        // the key; its first spelling is then kept.
        if (!keys_.count(lower)) keys_[lower].path = display;
      });
    } catch (const std::exception&) {
      return nullptr;
    }
  }
  return std::make_unique<MemoryRegistryKey>(*this, lower, display);
}

bool MemoryRegistry::KeyExists(const std::string& lowerPath) const {
  // The folder keys and a bare root, which has no backslash, exist without being stored.
  if (IsVirtualKey(lowerPath) || lowerPath.find('\\') == std::string::npos) return true;
  auto it = keys_.lower_bound(lowerPath);
  if (it == keys_.end()) return false;
  if (it->first == lowerPath) return true;
  // A parent of a stored key exists too.
  return it->first.size() > lowerPath.size() && it->first.compare(0, lowerPath.size(), lowerPath) == 0 &&
         it->first[lowerPath.size()] == '\\';
}

const MemoryRegistry::Value* MemoryRegistry::FindValue(const std::string& lowerPath, std::string_view name) const {
  auto it = keys_.find(lowerPath);
  if (it == keys_.end()) return nullptr;
  auto v = it->second.values.find(util::LowerCase(name));
  return v == it->second.values.end() ? nullptr : &v->second;
}

std::optional<std::string> MemoryRegistry::VirtualValue(const std::string& lowerPath, std::string_view name) const {
  // The default value (empty name) has no folder answer, and without a Paths service the registry
  // still works with its stored values alone.
  if (!IsVirtualKey(lowerPath) || name.empty() || !Service<Paths>::Installed()) return std::nullopt;
  std::string folder = Service<Paths>::Get().KnownFolder(name);
  if (folder.empty()) return std::nullopt;
  return folder;
}

// Creates the key when it is absent, so a write succeeds even if a reload dropped the key after it
// was opened. The key keeps its first spelling, while a rewritten value takes the spelling of the
// latest write.
void MemoryRegistry::SetValue(const std::string& lowerPath, const std::string& displayPath, Value value) {
  Key& key = keys_[lowerPath];
  if (key.path.empty()) key.path = displayPath;
  key.values[util::LowerCase(value.name)] = std::move(value);
}

std::string MemoryRegistry::Serialize() const {
  std::string out = "; imagesaver registry\n";
  for (const auto& [lower, key] : keys_) {
    out += "\n[" + key.path + "]\n";
    for (const auto& [lname, v] : key.values) {
      out += v.name.empty() ? std::string("@") : "\"" + Escape(v.name) + "\"";
      if (v.isInteger) {
        char buf[16];
        // The cast writes negative numbers as their 32-bit pattern: -1 becomes ffffffff and 5
        // becomes 00000005. Deserialize casts back the same way.
        std::snprintf(buf, sizeof buf, "%08x", static_cast<unsigned>(v.integer));
        out += std::string("=dword:") + buf + "\n";
      } else {
        out += "=\"" + Escape(v.text) + "\"\n";
      }
    }
  }
  return out;
}

void MemoryRegistry::Deserialize(std::string_view text) {
  keys_.clear();
  std::string current;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = util::Trim(text.substr(pos, end - pos));
    pos = end + 1;
    if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
      std::string path(line.substr(1, line.size() - 2));
      current = util::LowerCase(path);
      // A section under any other root clears the current key, so the value lines below it are
      // skipped until the next accepted section.
      if (!current.starts_with("hkey_current_user") && !current.starts_with("hkey_local_machine")) {
        current.clear();
        continue;
      }
      // Creates the key even if no values follow, so empty keys survive a save and load. A
      // repeated section adds to the values already read.
      keys_[current].path = path;
      continue;
    }
    if (current.empty() || line.empty() || line.front() == ';') continue;
    Value v;
    size_t i = 0;
    if (line.front() == '@') {
      i = 1;
    } else if (!ReadQuoted(line, i, v.name)) {
      continue;
    }
    // ReadQuoted left i just past the closing quote, so the equals sign must follow directly; a
    // blank between them makes the line be skipped.
    if (i >= line.size() || line[i] != '=') continue;
    ++i;
    std::string_view rest = line.substr(i);
    if (rest.starts_with("dword:")) {
      std::string_view hex = rest.substr(6);
      // At most eight hex digits fit in 32 bits, so n cannot overflow below.
      if (hex.empty() || hex.size() > 8) continue;
      std::uint32_t n = 0;
      bool ok = true;
      for (char c : hex) {
        int d = (c >= '0' && c <= '9') ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : -1;
        if (d < 0) ok = false;
        n = n * 16 + std::uint32_t(d < 0 ? 0 : d);
      }
      if (!ok) continue;
      v.isInteger = true;
      v.integer = std::int32_t(n);
    } else {
      size_t j = 0;
      if (!ReadQuoted(rest, j, v.text)) continue;
    }
    // Names differing only in letter case share one entry, and the last line wins.
    keys_[current].values[util::LowerCase(v.name)] = std::move(v);
  }
}

}  // namespace platform
