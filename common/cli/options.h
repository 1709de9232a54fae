// Command-line options of the programs of this tree (q7310 and its commands,
// q7310-printer): one table of options per program, parsed the same way
// everywhere, with --help and --version built in and every refusal a sentence
// that names the option.
//
// Syntax: --name, --name VALUE, --name=VALUE, -c, -c VALUE, -cVALUE, short
// flags grouped (-ab); "--" ends the options; "-" alone is an operand. A
// value is taken as it stands, so "--brightness -20" works.
//
// Only the standard library; no global state; nothing blocks.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace q7310::cli {

// Applies an option's value (empty for a flag). False with a sentence about
// the value in error; the parser puts the option's name in front.
using Apply = std::function<bool(const std::string& value, std::string& error)>;

struct Option {
  std::string name;       // the long name without "--"; empty: short only
  char shortName = 0;     // 0: none
  std::string valueName;  // empty: a flag, which takes no value
  std::string help;
  Apply apply;
};

struct ParseResult {
  enum class Kind { Run, Help, Version, Error };
  Kind kind = Kind::Run;
  std::string error;                  // Kind::Error: the sentence
  std::vector<std::string> operands;  // the arguments that are not options, in order
};

// Exit codes every program uses for its options.
inline constexpr int kExitHelp = 0;
inline constexpr int kExitUsage = 2;

class Parser {
 public:
  // program: the name messages start with ("q7310 print"); usage: what
  // follows it in the usage line ("[options] FILE..."); description: the
  // paragraph under it.
  Parser(std::string program, std::string usage, std::string description);

  // -h as well as --help (on by default; a program whose -h means something
  // else turns it off).
  Parser& shortHelp(bool on);
  // The most operands allowed (default: any number).
  Parser& maxOperands(size_t n);
  // A heading in --help before the options added next.
  Parser& heading(std::string title);
  // A paragraph at the end of --help.
  Parser& note(std::string text);

  Parser& add(Option option);
  Parser& flag(std::string name, char shortName, std::string help, std::function<void()> set);
  Parser& value(std::string name, char shortName, std::string valueName, std::string help, Apply apply);

  ParseResult parse(std::span<const std::string> args) const;
  std::string helpText() const;
  std::string versionText() const;
  const std::string& program() const { return program_; }

  // For a program's main: parses; shows --help or --version on out, or the
  // error on err ("PROGRAM: sentence (PROGRAM --help lists the options)").
  // The exit code when the program should end now, nullopt to go on with
  // the operands.
  std::optional<int> parseOrExit(std::span<const std::string> args, std::vector<std::string>& operands,
                                 std::FILE* out = stdout, std::FILE* err = stderr) const;

 private:
  struct Entry {
    bool isHeading = false;
    Option option;  // the heading's title in option.help
  };
  const Option* findLong(std::string_view name) const;
  const Option* findShort(char c) const;
  bool applyOption(const Option& option, const std::string& value, ParseResult& result) const;

  std::string program_;
  std::string usage_;
  std::string description_;
  std::vector<std::string> notes_;
  std::vector<Entry> entries_;
  bool shortHelp_ = true;
  size_t maxOperands_ = SIZE_MAX;
};

// The package's version as the programs show it ("3.0.360").
std::string_view packageVersion();

// A whole decimal number, nothing before or after it; nullopt otherwise.
std::optional<int64_t> parseInteger(std::string_view text);
// A decimal number with an optional fraction ("1.8"); nullopt for anything
// else, including infinities and NaN.
std::optional<double> parseNumber(std::string_view text);

// Value appliers for the common kinds. what names the kind of value in the
// refusal: "'0' is not <what> from 1 to 9999".
template <typename T>
Apply integerInto(T& target, int64_t min, int64_t max, std::string what) {
  return [&target, min, max, what](const std::string& v, std::string& error) {
    auto n = parseInteger(v);
    if (!n || *n < min || *n > max) {
      error = "'" + v + "' is not " + what + " from " + std::to_string(min) + " to " + std::to_string(max);
      return false;
    }
    target = static_cast<T>(*n);
    return true;
  };
}
Apply numberInto(double& target, double min, double max, std::string what);

struct Choice {
  std::string_view name;
  int value;
};
// The choice named (without regard to case), or nullopt.
std::optional<int> findChoice(std::span<const Choice> choices, std::string_view name);
// "a, b or c".
std::string choiceList(std::span<const Choice> choices);
// Calls set with the value of the choice named; refuses others with the list.
Apply choiceOf(std::span<const Choice> choices, std::function<void(int)> set, std::string what);

}  // namespace q7310::cli
