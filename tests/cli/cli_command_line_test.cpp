/*
 * Checks how ParseCommandLine sorts arguments into options and operands. A result of nullopt means
 * that the command goes on with what ParsedCommandLine holds, 0 that help was asked for, and 2
 * that the arguments were refused. A table of cases runs against one shared syntax; two further
 * tests bring syntaxes of their own, which take no operands.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "tests/support/case_name.h"

namespace velmofax::cli {
namespace {

// A second string makes an option take a value, and the trailing true lets --run be repeated,
// whereas a second --dir is refused with 2.
const CommandSyntax kSyntax{
    "probe",
    "usage: velmofax-cli probe\n",
    {{"--dir", "DIR"}, {"--later"}, {"-o", "OUTPUT"}, {"--run", "ID", true}}};

// A row may stop early: the fields left out are empty or false, and are checked as such when the
// command goes on.
struct ParseCase {
    const char* name;
    std::vector<std::string> args;
    std::optional<int> exit_status;  // std::nullopt: the command goes on
    std::string dir;                 // "--dir" when the command goes on ("" when not given)
    bool later = false;
    std::vector<std::string> runs;
    std::vector<std::string> operands;
};

class CommandLineTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(CommandLineTest, SortsOptionsAndOperands) {
    const ParseCase& c = GetParam();
    ParsedCommandLine parsed;
    EXPECT_EQ(ParseCommandLine(kSyntax, c.args, parsed), c.exit_status);
    if (c.exit_status) {
        return;
    }
    EXPECT_EQ(parsed.Value("--dir") == nullptr ? "" : *parsed.Value("--dir"), c.dir);
    EXPECT_EQ(parsed.Has("--later"), c.later);
    EXPECT_EQ(parsed.Values("--run"), c.runs);
    EXPECT_EQ(parsed.Operands(), c.operands);
}

// "--dir=d=e" is split at its first equals sign and gives "d=e". "-1" and a lone dash count as
// operands, and --help wins over the --unknown after it. -o takes --later as its value, so that
// later stays false.
INSTANTIATE_TEST_SUITE_P(
    Arguments, CommandLineTest,
    ::testing::Values(
        ParseCase{"Nothing", {}, std::nullopt},
        ParseCase{"ValueAsNextArgument", {"--dir", "d", "a"}, std::nullopt, "d", false, {}, {"a"}},
        ParseCase{"ValueAfterEquals", {"--dir=d=e"}, std::nullopt, "d=e"},
        ParseCase{
            "OptionsAfterOperands", {"a", "--later", "b"}, std::nullopt, "", true, {}, {"a", "b"}},
        ParseCase{"DoubleDashEndsOptions",
                  {"--", "--later", "-x"},
                  std::nullopt,
                  "",
                  false,
                  {},
                  {"--later", "-x"}},
        ParseCase{
            "NegativeNumberIsAnOperand", {"-1", "-"}, std::nullopt, "", false, {}, {"-1", "-"}},
        ParseCase{"RepeatableKeepsEveryValue",
                  {"--run", "3", "--run=5"},
                  std::nullopt,
                  "",
                  false,
                  {"3", "5"}},
        ParseCase{"Help", {"a", "--help", "--unknown"}, 0}, ParseCase{"ShortHelp", {"-h"}, 0},
        ParseCase{"UnknownLongOption", {"--first"}, 2}, ParseCase{"UnknownShortOption", {"-x"}, 2},
        ParseCase{"MissingValue", {"a", "--dir"}, 2},
        ParseCase{"GivenTwice", {"--dir", "a", "--dir", "b"}, 2},
        ParseCase{"SwitchWithValue", {"--later=yes"}, 2},
        ParseCase{"ShortOptionTakesTheNextArgument", {"-o", "--later"}, std::nullopt}),
    testing_support::CaseName());

TEST(CommandLine, RefusesOperandsWhenTheCommandTakesNone) {
    const CommandSyntax no_operands{"probe", "usage\n", {{"--dir", "DIR"}}, false};
    ParsedCommandLine parsed;
    EXPECT_EQ(ParseCommandLine(no_operands, {"--dir", "d"}, parsed), std::nullopt);
    EXPECT_EQ(ParseCommandLine(no_operands, {"extra"}, parsed), 2);
}

TEST(CommandLine, TellsWhichOfTwoSwitchesCameLast) {
    const CommandSyntax syntax{"probe", "usage\n", {{"--dedupe"}, {"--no-dedupe"}}, false};
    ParsedCommandLine parsed;
    // --dedupe comes last in the arguments but first in the list given to LastOf, so the answer
    // has to follow the order of the arguments.
    ASSERT_EQ(ParseCommandLine(syntax, {"--no-dedupe", "--dedupe"}, parsed), std::nullopt);
    EXPECT_EQ(parsed.LastOf({"--dedupe", "--no-dedupe"}), "--dedupe");
    // Parsing nothing into the same object must drop the switches of the parse before.
    ASSERT_EQ(ParseCommandLine(syntax, {}, parsed), std::nullopt);
    EXPECT_EQ(parsed.LastOf({"--dedupe", "--no-dedupe"}), "");
}

}  // namespace
}  // namespace velmofax::cli
