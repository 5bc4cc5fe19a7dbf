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
// The engine to build on. `given` empty: the engine beside saverkit (as
// installed), in the build tree, or on the PATH. A `given` that names no
// existing file and has no folder in it ("imagesaver") is looked up the
// same way. Returns `given` itself when it is a file or cannot be found
// (CheckEngineFile then says why).
std::string FindEngine(const std::string& given = {});

// The folder where saverkit puts the savers it makes (the application-data
// folder's imagesaver/savers/), with its trailing delimiter.
std::string SaverFolder();

// True when the file is the engine's program or a saver made from it
// (an executable carrying the engine's mark).
bool CarriesEngineMark(const std::string& path);

// True when the file is a saver: the engine's program with a package.
bool IsSaver(const std::string& path);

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

// One warning per style list ("useeffects" of [Set], every value of
// [effects]) whose last number is not followed by a comma: the engine reads
// a number only with a comma after it, so that one is dropped.
std::vector<std::string> EffectListWarnings(const util::IniDocument& data);

// Data-file text as the engine uses it: UTF-8 as it is; anything else read
// as ANSI text (Windows-1252 on Linux, the ANSI code page on Windows).
std::string EngineText(const std::string& text);

// The text followed by blanks up to `width` characters (not bytes).
std::string PadRight(const std::string& utf8, std::size_t width);

}  // namespace saverkit
