// The option parser every program uses: the syntax it takes, the sentences it
// refuses with, --help and --version, and the exit codes a main gets.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "common/cli/options.h"

namespace q7310::cli {
namespace {

// A test program binding each option to a field; the handlers capture this, so every test builds
// its own Program in place.
struct Program {
  int copies = 1;
  bool quiet = false;
  bool fine = false;
  std::string size = "4x6";
  std::vector<std::string> lp;
  int brightness = 0;
  Parser parser{"q7310 test", "[options] FILE...", "A program to test the parser."};

  Program() {
    // The choices map to 1 and 3, and the handler turns them back into strings; "--size=6X8" in
    // the first test ends up as "6x8", so choices match regardless of case.
    static constexpr Choice kSizes[] = {{"4x6", 1}, {"6x8", 3}};
    // The range and the noun come back in the refusal, as in "'0' is not a number of copies from 1
    // to 9999".
    parser.value("copies", 'n', "N", "copies", integerInto(copies, 1, 9999, "a number of copies"))
        .flag("quiet", 's', "say less", [this] { quiet = true; })
        .flag("fine", 0, "fine quality", [this] { fine = true; })
        .value("size", 0, "SIZE", "print size", choiceOf(kSizes, [this](int v) { size = v == 1 ? "4x6" : "6x8"; }, "a print size"))
        .value("", 'o', "NAME=VALUE", "lp option", [this](const std::string& v, std::string&) {
          // -o has no long name; every use appends its value, so repeated -o values are kept in
          // order, and returning true accepts the value.
          lp.push_back(v);
          return true;
        })
        .value("brightness", 0, "N", "brightness", integerInto(brightness, -100, 100, "a brightness"));
  }
  ParseResult parse(std::vector<std::string> args) { return parser.parse(args); }
};

// "-so" bundles -s with -o, whose value is the next argument; "-20" is taken as the value of
// --brightness although it starts with '-'; a lone "-" is an operand; "--" ends the options, so
// "--odd.jpg" is an operand too.
TEST(OptionParserTest, TakesEveryFormOfOptionAndKeepsOperandsInOrder) {
  Program p;
  ParseResult r = p.parse({"a.jpg", "-n3", "--size=6X8", "-so", "media=4x6", "--brightness", "-20", "-o",
                           "mirror", "-", "--", "--odd.jpg"});
  ASSERT_EQ(r.kind, ParseResult::Kind::Run) << r.error;
  EXPECT_EQ(p.copies, 3);
  EXPECT_TRUE(p.quiet);
  EXPECT_EQ(p.size, "6x8");
  EXPECT_EQ(p.lp, (std::vector<std::string>{"media=4x6", "mirror"}));
  EXPECT_EQ(p.brightness, -20);
  EXPECT_EQ(r.operands, (std::vector<std::string>{"a.jpg", "-", "--odd.jpg"}));
}

TEST(OptionParserTest, RefusesWithASentenceNamingTheOption) {
  struct Case {
    std::vector<std::string> args;
    const char* error;
  };
  const Case cases[] = {
      {{"--frobnicate"}, "unknown option '--frobnicate'"},
      {{"-x"}, "unknown option '-x'"},
      {{"-sx"}, "unknown option '-x' in '-sx'"},
      {{"--copies"}, "the option --copies needs a value (N)"},
      {{"-n"}, "the option -n needs a value (N)"},
      {{"--fine=yes"}, "the option --fine takes no value"},
      {{"--copies", "0"}, "--copies: '0' is not a number of copies from 1 to 9999"},
      {{"-n", "3x"}, "--copies: '3x' is not a number of copies"},
      {{"-n", " 3"}, "' 3' is not a number"},
      {{"-n", "+3"}, "'+3' is not a number"},
      {{"-n", "99999999999999999999999"}, "is not a number of copies"},
      {{"--size", "5x7"}, "--size: '5x7' is not a print size (4x6 or 6x8)"},
      {{"-o"}, "the option -o needs a value (NAME=VALUE)"},
  };
  for (const Case& c : cases) {
    // Labels any failure with the case's first argument; each case gets a fresh Program so no
    // earlier value leaks in.
    SCOPED_TRACE(c.args[0]);
    Program p;
    ParseResult r = p.parse(c.args);
    EXPECT_EQ(r.kind, ParseResult::Kind::Error);
    // The expected text only has to occur somewhere in the error, so a case can give just part of
    // the sentence.
    EXPECT_NE(r.error.find(c.error), std::string::npos) << r.error;
  }
}

TEST(OptionParserTest, HelpAndVersionWinOverEverythingElse) {
  Program p;
  // --help wins even after an operand.
  EXPECT_EQ(p.parse({"a.jpg", "--help"}).kind, ParseResult::Kind::Help);
  EXPECT_EQ(p.parse({"-h"}).kind, ParseResult::Kind::Help);
  EXPECT_EQ(p.parse({"--version"}).kind, ParseResult::Kind::Version);
  // A program whose -h means something else keeps only --help.
  p.parser.shortHelp(false);
  // With shortHelp(false), -h is no longer known and is refused like any unknown short option.
  EXPECT_EQ(p.parse({"-h"}).kind, ParseResult::Kind::Error);

  std::string help = p.parser.helpText();
  for (const char* line : {"usage: q7310 test [options] FILE...", "-n, --copies N", "-s, --quiet", "--size SIZE",
                           "-o NAME=VALUE", "--help", "--version"}) {
    EXPECT_NE(help.find(line), std::string::npos) << line << "\n" << help;
  }
  // The version line uses the first word of the program name, "q7310", followed by the package
  // version.
  EXPECT_EQ(p.parser.versionText(), "q7310 " + std::string(packageVersion()) + "\n");
}

// parseOrExit prints help on the out stream with code 0, prints errors on the err stream prefixed
// with the program name with code 2, and returns nullopt when the program should go on.
TEST(OptionParserTest, MainGetsExitCodesAndTheMessagesGoWhereTheyBelong) {
  auto run = [](std::vector<std::string> args, std::string& out, std::string& err) {
    Program p;
    // One operand at most, so a second one is refused as unexpected.
    p.parser.maxOperands(1);
    std::FILE* o = std::tmpfile();
    std::FILE* e = std::tmpfile();
    std::vector<std::string> operands;
    auto code = p.parser.parseOrExit(args, operands, o, e);
    auto slurp = [](std::FILE* f) {
      // After the writes the position sits at the end of the stream, so ftell gives the byte
      // count; rewind, then read that many bytes.
      std::string s(static_cast<size_t>(std::ftell(f)), '\0');
      std::rewind(f);
      s.resize(std::fread(s.data(), 1, s.size(), f));
      std::fclose(f);
      return s;
    };
    out = slurp(o);
    err = slurp(e);
    return code;
  };
  std::string out, err;
  EXPECT_EQ(run({"--help"}, out, err), std::optional<int>(0));
  EXPECT_NE(out.find("usage:"), std::string::npos);
  EXPECT_TRUE(err.empty());
  EXPECT_EQ(run({"--copies", "0"}, out, err), std::optional<int>(2));
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(err, "q7310 test: --copies: '0' is not a number of copies from 1 to 9999 (q7310 test --help lists the "
                 "options)\n");
  EXPECT_EQ(run({"a", "b"}, out, err), std::optional<int>(2));
  EXPECT_NE(err.find("unexpected argument 'b'"), std::string::npos);
  // A single operand parses cleanly, and nullopt tells main to carry on.
  EXPECT_EQ(run({"a"}, out, err), std::nullopt);
}

}  // namespace
}  // namespace q7310::cli
