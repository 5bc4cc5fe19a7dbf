/*
 * Parses command words against a table of options and builds the help text from the same table.
 * ParseOptions runs an option's callback as soon as it meets the option, so effects follow the
 * order of the words, and those before a bad word have already happened when it throws. OptionHelp
 * aligns its lines on the heads that OptionHead spells.
 */
#include "Options.h"

#include <algorithm>
#include <stdexcept>

#include "util/Text.h"

namespace saverkit {

std::string OptionHead(const Option& o) {
  if (!o.value) return o.name;
  return std::string(o.name) + (o.optional ? " [" + std::string(o.value) + "]" : " " + std::string(o.value));
}

void ParseOptions(const Args& args, const std::vector<Option>& options,
                  const std::function<bool(const std::string&)>& positional, const std::string& usage) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto it = std::find_if(options.begin(), options.end(), [&](const Option& o) { return a == o.name; });
    if (it != options.end()) {
      if (!it->value) {
        it->apply({});
        continue;
      }
      if (it->optional) {
        // The next word is consumed only if the option accepts it; otherwise it is parsed as a
        // word of its own.
        it->apply(i + 1 < args.size() && it->optional(args[i + 1]) ? args[++i] : std::string());
        continue;
      }
      if (i + 1 >= args.size()) throw std::runtime_error(a + " needs a value (" + it->value + ")");
      // A required value is taken whatever it looks like, so "-5" works.
      it->apply(args[++i]);
      continue;
    }
    // A lone "-" counts as a positional word. Anything longer with a leading dash, such as
    // "--interval=5", is rejected without asking `positional`.
    if ((a.size() < 2 || a[0] != '-') && positional(a)) continue;
    throw std::runtime_error("unexpected argument '" + a + "'\nusage: saverkit " + usage +
                             "\n(saverkit " + usage.substr(0, usage.find(' ')) + " --help explains them)");
  }
}

std::string OptionHelp(const std::vector<Option>& options) {
  std::size_t width = 0;
  auto head = [](const Option& o) { return OptionHead(o); };
  // With a longest head of 20, help text starts after 2 + 20 + 2 = 24 characters, the width + 4
  // used for continuation lines.
  for (const Option& o : options) width = std::max(width, head(o).size());
  std::string out;
  for (const Option& o : options) {
    std::string h = head(o);
    std::string text = o.help;
    // Continuation lines line up under the first.
    out += "  " + h + std::string(width - h.size() + 2, ' ') +
           util::ReplaceAll(text, "\n", "\n" + std::string(width + 4, ' ')) + "\n";
  }
  return out;
}

int WholeNumber(const std::string& option, const std::string& value, int lo, int hi, const char* unit) {
  std::int32_t v = 0;
  if (!util::TryStrToInt(util::Trim(value), v) || v < lo || v > hi)
    throw std::runtime_error(option + " takes a whole number" + (*unit ? std::string(" of ") + unit : "") + " from " +
                             std::to_string(lo) + " to " + std::to_string(hi) + ", not '" + value + "'");
  return v;
}

}  // namespace saverkit
