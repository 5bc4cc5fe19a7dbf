// A command's options as one table: the parser, the usage line and the
// help text all come from it, so an option added to the table is parsed and
// explained at once.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "Command.h"

namespace saverkit {

struct Option {
  const char* name;   // "--interval", "-o"
  const char* value;  // the value's placeholder ("SECONDS"); nullptr for a flag
  const char* help;   // what it does, its range and default (lines after the first start with a blank)
  std::function<void(const std::string& value)> apply;
  // For a value that may be left out ("--pan-zoom [PERCENT]"): true when the
  // next word is the option's value; without one, apply gets "".
  std::function<bool(const std::string& next)> optional = nullptr;
};

// Applies every option of `args` in order; any other word goes to
// `positional`, which returns false when it takes no (further) word. Throws
// std::runtime_error naming the word and `usage` on an unknown option or a
// missing value.
void ParseOptions(const Args& args, const std::vector<Option>& options,
                  const std::function<bool(const std::string&)>& positional, const std::string& usage);

// "--interval SECONDS", "--pan-zoom [PERCENT]", "--shuffle".
std::string OptionHead(const Option& option);

// "  --interval SECONDS   how long ..." lines, aligned, one option each.
std::string OptionHelp(const std::vector<Option>& options);

// A whole number from `lo` to `hi`; otherwise throws, saying the range.
int WholeNumber(const std::string& option, const std::string& value, int lo, int hi, const char* unit = "");

}  // namespace saverkit
