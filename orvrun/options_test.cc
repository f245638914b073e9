/*
 * Checks ParseArguments against tables of command lines: the parameter lines and input each
 * plug-in option yields, the fields the other options set, and the exact message for each refused
 * line. It then checks that HelpText names every option, the key it sets and the exit statuses.
 * Each table row is parsed into a fresh Invocation.
 */
#include "orvrun/options.h"

#include <gtest/gtest.h>

namespace {

using Params = std::vector<std::pair<std::string, std::string>>;

// Params is compared as a vector, so order counts: lines follow the order the options stand, as
// the --param row shows with Radio before Edit4 although Edit4 sorts first. One option may give
// several lines: pmovion's --dot "_" gives Check1=TRUE and Edit1=_.
TEST(ParseArguments, OptionsMapOntoTheirKeys) {
  struct Row {
    std::vector<std::string> args;
    Params params;
    // Only the --pause rows expect kUser; every other row expects kNone.
    orvrun::Input input;
  };
  const Row kRows[] = {
      {{"blurbo", "--config", "squish.cfg", "--replace",
        "--tag-as-description"},
       {{"SquishPath", "squish.cfg"}, {"Check1", "TRUE"}, {"Check2", "TRUE"}},
       orvrun::Input::kNone},
      {{"pmovion", "--config=x.cfg", "--dot", "_", "--all-areas"},
       {{"SquishPath", "x.cfg"},
        {"Check1", "TRUE"},
        {"Edit1", "_"},
        {"Check3", "TRUE"}},
       orvrun::Input::kNone},
      {{"pmovion", "--pause"}, {{"Check2", "TRUE"}}, orvrun::Input::kUser},
      {{"sweepo", "--include", "g.inc", "--summary"},
       {{"Edit1", "g.inc"}, {"Check1", "TRUE"}},
       orvrun::Input::kNone},
      {{"sweepo", "--pause"}, {{"Check1", "TRUE"}}, orvrun::Input::kUser},
      // Any key, in any case, spelled as the plug-ins spell it.
      {{"blurbo", "--param", "radio=$1F", "--param", "EDIT4=a b"},
       {{"Radio", "$1F"}, {"Edit4", "a b"}},
       orvrun::Input::kNone},
      {{"blurbo", "--param", "Edit2="}, {{"Edit2", ""}}, orvrun::Input::kNone},
  };
  for (const Row& row : kRows) {
    // Every row holds a plug-in and at least one option, so args[1] names the first option when a
    // row fails.
    SCOPED_TRACE(row.args[1]);
    orvrun::Invocation got;
    std::string error;
    // ASSERT stops at the first refused line and shows its message, instead of comparing a partial
    // result.
    ASSERT_TRUE(orvrun::ParseArguments(row.args, &got, &error)) << error;
    EXPECT_EQ(row.params, got.params);
    EXPECT_EQ(row.input, got.input);
  }
}

TEST(ParseArguments, TheRestOfTheCommandLine) {
  orvrun::Invocation got;
  std::string error;
  // One line with every option that sets no parameter; --undo is checked apart, since it may not
  // stand with --dry-run.
  ASSERT_TRUE(
      orvrun::ParseArguments({"blurbo", "--list", "a.na", "--workdir", "w",
                              "--plugin", "p", "--keep", "--dry-run"},
                             &got, &error));
  EXPECT_EQ("a.na", got.list);
  EXPECT_EQ("w", got.workdir);
  EXPECT_EQ("p", got.pluginPath);
  EXPECT_TRUE(got.keep && got.dryRun && !got.undo);
  // Parsed into the same Invocation; only undo is checked here.
  ASSERT_TRUE(orvrun::ParseArguments({"sweepo", "--undo"}, &got, &error));
  EXPECT_TRUE(got.undo);
  // Help and version answer whatever else stands there.
  ASSERT_TRUE(orvrun::ParseArguments({"nothing", "--bad", "-h"}, &got, &error));
  EXPECT_TRUE(got.help);
  // --version needs no plug-in before it.
  ASSERT_TRUE(orvrun::ParseArguments({"--version"}, &got, &error));
  EXPECT_TRUE(got.version);
}

TEST(ParseArguments, WrongCommandLinesSayWhy) {
  struct Row {
    std::vector<std::string> args;
    const char* error;
  };
  // A value refused as the parameter file would alter it: 256 x's pass the 255-character cut, a
  // leading blank would be trimmed, a line break would end the line. An empty value after '=' is
  // refused only for --config, which must name a file. A --param after an option that already set
  // its key is refused.
  const Row kRows[] = {
      {{}, "no plug-in named"},
      {{"blurbox"}, "unknown plug-in 'blurbox' (blurbo, pmovion or sweepo)"},
      {{"blurbo", "--include", "x"}, "unknown option '--include' for blurbo"},
      {{"sweepo", "--dot", "_"}, "unknown option '--dot' for sweepo"},
      {{"blurbo", "--config"}, "--config needs a value"},
      {{"blurbo", "--config="}, "--config needs a file"},
      {{"blurbo", "--replace=yes"}, "--replace takes no value"},
      {{"pmovion", "--dot", "__"}, "--dot takes one character"},
      {{"blurbo", "--param", "Edit9=x"},
       "--param takes KEY=VALUE, KEY one of Edit1 to Edit4, Check1 to Check4, "
       "Radio and SquishPath"},
      {{"blurbo", "--replace", "--param", "Check1=TRUE"},
       "--param Check1 sets Check1, which another option sets already"},
      {{"pmovion", "--dot", "_", "--param", "Edit1=x"},
       "--param Edit1 sets Edit1, which another option sets already"},
      {{"blurbo", "--dry-run", "--undo"},
       "--dry-run and --undo do not go together"},
      {{"blurbo", "--param", "Edit2=" + std::string(256, 'x')},
       "the value of --param Edit2 is longer than 255 characters"},
      {{"blurbo", "--param", "Edit2= x"},
       "the value of --param Edit2 begins or ends with a blank, which the "
       "plug-in would trim"},
      {{"blurbo", "--param", "Edit2=a\nb"},
       "the value of --param Edit2 holds a line break"},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.error);
    orvrun::Invocation got;
    std::string error;
    // Both the refusal and the exact text are checked.
    EXPECT_FALSE(orvrun::ParseArguments(row.args, &got, &error));
    EXPECT_EQ(row.error, error);
  }
}

TEST(HelpText, ListsEveryOptionWithItsKeyAndTheExitStatuses) {
  // The version given shows in the help as "orvrun 9.9.9"; each needle is only searched for, not
  // placed.
  const std::string help = orvrun::HelpText("9.9.9");
  for (const char* shown : {"orvrun 9.9.9",
                            "--config FILE",
                            "(SquishPath)",
                            "--include FILE",
                            "(Edit1)",
                            "--list FILE",
                            "(blurbor.dsc)",
                            "--replace",
                            "(Check1)",
                            "--tag-as-description",
                            "(Check2)",
                            "--all-areas",
                            "(Check3)",
                            "--dot CHAR",
                            "(Check1, Edit1)",
                            "--summary",
                            "--pause",
                            "--param",
                            "--workdir",
                            "--plugin",
                            "--keep",
                            "--dry-run",
                            "--undo",
                            "EXIT STATUS",
                            "FILES"})
    EXPECT_NE(std::string::npos, help.find(shown)) << shown;
}

}  // namespace
