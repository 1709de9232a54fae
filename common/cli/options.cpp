/*
 * Turns a program's command-line words into calls of its options' appliers plus a list of
 * operands, and builds the --help and --version texts from the same table. A Parser is filled by
 * chained calls that append headings and options to one ordered list and notes to another. parse
 * walks the words once, looks each option up by long or short name in that list, and hands its
 * value to the option's Apply, which stores it or writes a refusal. Free helpers parse integers,
 * plain decimals and named choices and build such appliers. parseOrExit joins parsing and printing
 * for a program's main.
 */
#include "common/cli/options.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace q7310::cli {

namespace {

// Help text sits at column 30; lines are broken so they do not pass column 100.
constexpr size_t kHelpColumn = 30;
constexpr size_t kHelpWidth = 100;

// text broken at blanks into lines of at most width - indent characters,
// every line after the first indented.
std::string wrap(std::string_view text, size_t indent) {
  // With indent 30 there is room for 70 characters. A word longer than that still goes out whole,
  // on a line of its own.
  const size_t room = kHelpWidth - indent;
  std::string out;
  size_t lineLength = 0;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find(' ', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view word = text.substr(pos, end - pos);
    // Example: with 68 characters on the line, a 3-letter word needs 68 + 1 + 3 = 72 > 70, so it
    // starts a new indented line.
    if (lineLength != 0 && lineLength + 1 + word.size() > room) {
      out += "\n" + std::string(indent, ' ');
      lineLength = 0;
    } else if (lineLength != 0) {
      out += ' ';
      ++lineLength;
    }
    out += word;
    lineLength += word.size();
    // Skips the one blank that ended the word. Two blanks in a row give an empty word, which keeps
    // one extra blank in the output.
    pos = end + 1;
  }
  return out;
}

std::string lower(std::string_view text) {
  std::string out(text);
  // The cast to unsigned char keeps bytes above 127 out of tolower's undefined negative range;
  // only ASCII letters change.
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

}  // namespace

std::string_view packageVersion() { return Q7310_VERSION; }

std::optional<int64_t> parseInteger(std::string_view text) {
  // strtoll skips blanks and takes a leading '+'; a number on the command
  // line is written plainly.
  if (text.empty() || text.size() > 20 || !(std::isdigit(static_cast<unsigned char>(text[0])) || text[0] == '-')) {
    return std::nullopt;
  }
  // strtoll needs a terminated string, and a string_view need not be one.
  std::string copy(text);
  errno = 0;
  char* end = nullptr;
  long long v = std::strtoll(copy.c_str(), &end, 10);
  // Catches "-" alone (nothing parsed), trailing text such as "12a", and overflow (ERANGE). The
  // 20-character limit already admits the smallest int64_t, "-9223372036854775808".
  if (errno != 0 || end == copy.c_str() || *end != '\0') return std::nullopt;
  return static_cast<int64_t>(v);
}

std::optional<double> parseNumber(std::string_view text) {
  if (text.empty() || text.size() > 32) return std::nullopt;
  // Only digits, '.' and '-' pass, so exponents, hex, "inf", "nan" and blanks never reach strtod.
  for (char c : text) {
    if (!std::isdigit(static_cast<unsigned char>(c)) && c != '.' && c != '-') return std::nullopt;
  }
  std::string copy(text);
  errno = 0;
  char* end = nullptr;
  double v = std::strtod(copy.c_str(), &end);
  // "1-2" stops strtod at the '-', so the check on end refuses it.
  if (errno != 0 || end == copy.c_str() || *end != '\0' || !std::isfinite(v)) return std::nullopt;
  return v;
}

Apply numberInto(double& target, double min, double max, std::string what) {
  // target is held by reference, so it must outlive the returned applier.
  return [&target, min, max, what](const std::string& v, std::string& error) {
    auto n = parseNumber(v);
    if (!n || *n < min || *n > max) {
      char range[96];
      // %g prints 100 as "100" and 0.5 as "0.5", giving e.g. "'abc' is not a level from -100 to
      // 100".
      std::snprintf(range, sizeof range, " from %g to %g", min, max);
      error = "'" + v + "' is not " + what + range;
      return false;
    }
    target = *n;
    return true;
  };
}

std::optional<int> findChoice(std::span<const Choice> choices, std::string_view name) {
  // Only the wanted name is lowered; each choice's name is compared as stored, so a stored name
  // with capitals never matches.
  const std::string wanted = lower(name);
  for (const Choice& c : choices) {
    if (wanted == c.name) return c.value;
  }
  return std::nullopt;
}

std::string choiceList(std::span<const Choice> choices) {
  std::string out;
  for (size_t i = 0; i < choices.size(); ++i) {
    // The separator before the last name is " or ", so three names give "a, b or c", two give "a
    // or b", and none give "".
    if (i != 0) out += i + 1 == choices.size() ? " or " : ", ";
    out += choices[i].name;
  }
  return out;
}

Apply choiceOf(std::span<const Choice> choices, std::function<void(int)> set, std::string what) {
  // The span is copied, not the array it views, so the choice table must outlive the applier.
  return [choices, set = std::move(set), what](const std::string& v, std::string& error) {
    auto c = findChoice(choices, v);
    if (!c) {
      error = "'" + v + "' is not " + what + " (" + choiceList(choices) + ")";
      return false;
    }
    set(*c);
    return true;
  };
}

Parser::Parser(std::string program, std::string usage, std::string description)
    : program_(std::move(program)), usage_(std::move(usage)), description_(std::move(description)) {}

Parser& Parser::shortHelp(bool on) {
  shortHelp_ = on;
  return *this;
}

Parser& Parser::maxOperands(size_t n) {
  maxOperands_ = n;
  return *this;
}

Parser& Parser::heading(std::string title) {
  Entry e;
  e.isHeading = true;
  e.option.help = std::move(title);
  entries_.push_back(std::move(e));
  return *this;
}

Parser& Parser::note(std::string text) {
  notes_.push_back(std::move(text));
  return *this;
}

Parser& Parser::add(Option option) {
  entries_.push_back(Entry{false, std::move(option)});
  return *this;
}

Parser& Parser::flag(std::string name, char shortName, std::string help, std::function<void()> set) {
  // A flag has an empty valueName, so parse never gives it a value; the applier ignores it and
  // always accepts.
  return add(Option{std::move(name), shortName, "", std::move(help), [set = std::move(set)](const std::string&, std::string&) {
                      set();
                      return true;
                    }});
}

Parser& Parser::value(std::string name, char shortName, std::string valueName, std::string help, Apply apply) {
  return add(Option{std::move(name), shortName, std::move(valueName), std::move(help), std::move(apply)});
}

const Option* Parser::findLong(std::string_view name) const {
  for (const Entry& e : entries_) {
    // Options without a long name are skipped, so "--=x" is unknown. With duplicate names the
    // first entry wins.
    if (!e.isHeading && !e.option.name.empty() && e.option.name == name) return &e.option;
  }
  return nullptr;
}

const Option* Parser::findShort(char c) const {
  for (const Entry& e : entries_) {
    if (!e.isHeading && e.option.shortName == c) return &e.option;
  }
  return nullptr;
}

bool Parser::applyOption(const Option& option, const std::string& value, ParseResult& result) const {
  std::string why;
  // An option without an applier accepts any value silently.
  if (option.apply && !option.apply(value, why)) {
    result.kind = ParseResult::Kind::Error;
    // The refusal is prefixed with the name the user could type: "--copies" or, for a short-only
    // option, "-c".
    std::string shown = option.name.empty() ? std::string("-") + option.shortName : "--" + option.name;
    result.error = shown + ": " + why;
    return false;
  }
  return true;
}

ParseResult Parser::parse(std::span<const std::string> args) const {
  ParseResult result;
  bool operandsOnly = false;
  bool help = false;
  bool version = false;
  auto fail = [&](std::string sentence) {
    result.kind = ParseResult::Kind::Error;
    result.error = std::move(sentence);
    return result;
  };
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Words shorter than two characters, such as "-" and "", are operands, as is every word after
    // "--".
    if (operandsOnly || arg.size() < 2 || arg[0] != '-') {
      result.operands.push_back(arg);
      continue;
    }
    if (arg == "--") {
      operandsOnly = true;
      continue;
    }
    if (arg[1] == '-') {
      std::string name = arg.substr(2);
      std::optional<std::string> inlineValue;
      // "--name=VALUE" is split at the first '='; the value may be empty or hold further '='.
      if (auto eq = name.find('='); eq != std::string::npos) {
        inlineValue = name.substr(eq + 1);
        name.resize(eq);
      }
      const Option* option = findLong(name);
      // --help and --version are built in only when no option of that name was added; "--help=x"
      // is an unknown option.
      if (option == nullptr && (name == "help" || name == "version") && !inlineValue) {
        (name == "help" ? help : version) = true;
        continue;
      }
      if (option == nullptr) return fail("unknown option '" + arg + "'");
      std::string value;
      if (!option->valueName.empty()) {
        if (inlineValue) {
          value = *inlineValue;
        } else if (i + 1 < args.size()) {
          // The next word is taken whatever it starts with, so "--brightness -20" gives -20.
          value = args[++i];
        } else {
          return fail("the option --" + name + " needs a value (" + option->valueName + ")");
        }
      } else if (inlineValue) {
        return fail("the option --" + name + " takes no value");
      }
      // Help and version only set flags, so a later bad word still ends in an error: "--help
      // --bogus" fails.
      if (!applyOption(*option, value, result)) return result;
      continue;
    }
    // Short options: flags may be grouped; one that takes a value takes the
    // rest of the word, or the next word.
    for (size_t k = 1; k < arg.size(); ++k) {
      const char c = arg[k];
      const Option* option = findShort(c);
      // -h means help only when no added option uses 'h' and shortHelp is on.
      if (option == nullptr && c == 'h' && shortHelp_) {
        help = true;
        continue;
      }
      if (option == nullptr) {
        // "-x" is named whole; in a group only the bad letter is named: "unknown option '-z' in
        // '-abz'".
        return fail(k == 1 ? "unknown option '" + arg + "'"
                           : "unknown option '-" + std::string(1, c) + "' in '" + arg + "'");
      }
      std::string value;
      if (!option->valueName.empty()) {
        // "-ofile" takes "file"; the break ends the word there, so no later letters are read as
        // flags.
        if (k + 1 < arg.size()) {
          value = arg.substr(k + 1);
        } else if (i + 1 < args.size()) {
          value = args[++i];
        } else {
          return fail(std::string("the option -") + c + " needs a value (" + option->valueName + ")");
        }
        if (!applyOption(*option, value, result)) return result;
        break;
      }
      if (!applyOption(*option, value, result)) return result;
    }
  }
  // Help wins over version, and both skip the operand count check.
  if (help) {
    result.kind = ParseResult::Kind::Help;
  } else if (version) {
    result.kind = ParseResult::Kind::Version;
  } else if (result.operands.size() > maxOperands_) {
    // Names the first extra operand: with at most 1 allowed, "a b c" gives "unexpected argument
    // 'b'".
    return fail(maxOperands_ == 0 ? "unexpected argument '" + result.operands.front() + "'"
                                  : "unexpected argument '" + result.operands[maxOperands_] + "'");
  }
  return result;
}

std::string Parser::helpText() const {
  std::string out = "usage: " + program_ + (usage_.empty() ? "" : " " + usage_) + "\n";
  if (!description_.empty()) out += description_ + "\n";
  bool anyOption = false;
  for (const Entry& e : entries_) {
    if (e.isHeading) {
      out += "\n" + e.option.help + ":\n";
      continue;
    }
    // "options:" is printed once before the first option, unless the list begins with a heading
    // that names them.
    if (!anyOption && (entries_.empty() || !entries_.front().isHeading)) out += "\noptions:\n";
    anyOption = true;
    const Option& o = e.option;
    std::string left = "  ";
    // Four blanks stand in for "-c, " so long names line up whether or not a short one exists.
    left += o.shortName != 0 ? std::string("-") + o.shortName + (o.name.empty() ? "" : ", ") : "    ";
    if (!o.name.empty()) left += "--" + o.name;
    if (!o.valueName.empty()) left += " " + o.valueName;
    // A left part of 30 or more characters pushes the help onto its own line at column 30.
    if (left.size() < kHelpColumn) {
      left.resize(kHelpColumn, ' ');
    } else {
      left += "\n" + std::string(kHelpColumn, ' ');
    }
    out += left + wrap(o.help, kHelpColumn) + "\n";
  }
  std::string builtIn = shortHelp_ ? "  -h, --help" : "      --help";
  builtIn.resize(kHelpColumn, ' ');
  out += (entries_.empty() ? "\noptions:\n" : "") + builtIn + "show this text\n";
  std::string versionLine = "      --version";
  versionLine.resize(kHelpColumn, ' ');
  out += versionLine + "show the version\n";
  for (const std::string& n : notes_) out += "\n" + n + "\n";
  return out;
}

std::string Parser::versionText() const {
  // Only the first word of the program name is shown: "q7310 print" gives "q7310" then the
  // version.
  std::string name = program_.substr(0, program_.find(' '));
  return name + " " + std::string(packageVersion()) + "\n";
}

std::optional<int> Parser::parseOrExit(std::span<const std::string> args, std::vector<std::string>& operands,
                                       std::FILE* out, std::FILE* err) const {
  ParseResult r = parse(args);
  switch (r.kind) {
    // Help and version both end with exit code 0 and print on out; errors print on err and end
    // with 2.
    case ParseResult::Kind::Help:
      std::fputs(helpText().c_str(), out);
      return kExitHelp;
    case ParseResult::Kind::Version:
      std::fputs(versionText().c_str(), out);
      return kExitHelp;
    case ParseResult::Kind::Error:
      std::fprintf(err, "%s: %s (%s --help lists the options)\n", program_.c_str(), r.error.c_str(),
                   program_.c_str());
      return kExitUsage;
    case ParseResult::Kind::Run:
      break;
  }
  operands = std::move(r.operands);
  return std::nullopt;
}

}  // namespace q7310::cli
