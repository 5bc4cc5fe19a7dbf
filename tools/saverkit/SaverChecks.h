// Checks that keep a saver author from a broken or destroyed file: the
// engine given to build, an output that is one of the inputs, and what a
// saver lists but does not carry (or carries but cannot show). Also the
// text of a data file as the engine reads it.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace util {
class IniDocument;
}

namespace saverkit {

// Throws std::runtime_error unless `path` is the engine's program: an ELF or
// PE executable carrying the engine's mark and no package yet.
void CheckEngineFile(const std::string& path);

// Prints a warning ("saverkit <command>: warning: ...") when the engine
// carries an Authenticode signature, which the saver would lose.
void WarnOfSignedEngine(const char* command, const std::string& enginePath);

// The first of `inputs` that is the same file as `output` (the same file on
// disk, however either is spelt); empty when none is, or `output` does not
// exist yet.
std::string SameFileAs(const std::string& output, const std::vector<std::string>& inputs);

// The items a saver carries, by item key (compared without regard to case,
// as the engine looks them up).
struct CarriedItems {
  std::function<bool(const std::string& key)> has;
  // A readable copy of the item's file; empty when it cannot be had.
  std::function<std::string(const std::string& key)> file;
};

// One warning per listed picture or song the saver does not carry, per
// carried picture that no picture decoder reads, and per news template the
// saver's feeds need but it does not carry.
std::vector<std::string> ContentWarnings(const util::IniDocument& data, const CarriedItems& items);

// Data-file text as the engine uses it: UTF-8 as it is; anything else read
// as ANSI text (Windows-1252 on Linux, the ANSI code page on Windows).
std::string EngineText(const std::string& text);

// The text followed by blanks up to `width` characters (not bytes).
std::string PadRight(const std::string& utf8, std::size_t width);

}  // namespace saverkit
