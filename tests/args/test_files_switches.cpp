// Version banner, argument files, built-in switches and the checking queries.
#include "ArgsTestSupport.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>

namespace {

// The text is compared exactly, so the blanks behind "version:" and "built:" belong to it even
// though no value follows them.
std::string banner(const std::string& shortName) {
  return "VERSION INFORMATION: \nThis is VELDA++ program \"" + shortName +
         "\"\nversion: \nbuilt:   \n";
}

const std::string notTested =
    "This program is not tested!\nIf you still want to use it add @develop to the arguments.";

// Argument files live in a fresh directory of their own, removed after each test.
class ArgsFilesTest : public ArgsTest {
protected:
  // The base set-up comes first because it clears the process-wide switches, which the tests with
  // files rely on as well.
  void SetUp() override {
    ArgsTest::SetUp();
    // mkdtemp writes the final name over the six X characters, so it needs a string it may modify,
    // and the member is set from the result. After a failure the assertion returns early, the
    // member stays empty and TearDown has nothing to remove.
    std::string pattern = (std::filesystem::temp_directory_path() / "morvath-args-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    directory = pattern;
  }
  void TearDown() override {
    if (!directory.empty())
      std::filesystem::remove_all(directory);
  }
  // Binary mode keeps "\r\n" as written on every platform. The stream is a temporary that closes
  // at the end of its statement, so the content is on disk before the path is returned.
  std::string writeFile(const std::string& name, const std::string& content) const {
    const std::string path = (directory / name).string();
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }
  std::string missingFile() const { return (directory / "missing.txt").string(); }

  std::filesystem::path directory;
};

// Most of these lines hold something that would end construction with another message, such as a
// stray word, a missing file or a bad @verb. The banner must come out all the same, so the request
// has to be found before anything else is acted on. It ends construction by an exception that is
// not the usage error.
TEST_F(ArgsFilesTest, VersionRequestWinsOverEveryOtherWord) {
  const std::vector<std::string> cases[] = {
      {"@versioninfo"},
      {"junk", "@versioninfo"},
      {"@particles", "5", "@versioninfo"},
      {"@bogus", "@help", "@versioninfo"},
      {"@versioninfo", "@f"},
      {"@f", missingFile(), "@versioninfo"},
      {"@verb", "x", "@versioninfo"},
  };
  for (const auto& words : cases) {
    SCOPED_TRACE(joined(words));
    const Failure failure = buildFailure(words, "/opt/run/Morvath");
    EXPECT_EQ(failure.what, banner("Morvath"));
    EXPECT_FALSE(failure.usageError);
  }
}

// The short name starts behind the last slash or backslash, whichever comes later, so both
// "a\\b/c" and "a/b\\c" give "c". A path that ends in a separator gives an empty name.
TEST_F(ArgsTest, BannerNamesProgramWithoutItsDirectories) {
  const struct {
    std::string program;
    std::string shortName;
  } cases[] = {
      {"/opt/run/Morvath", "Morvath"},
      {"C:\\run\\Morvath", "Morvath"},
      {"Morvath", "Morvath"},
      {"./", ""},
      {"a\\b/c", "c"},
      {"a/b\\c", "c"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program);
    EXPECT_EQ(buildFailure({"@versioninfo"}, c.program).what, banner(c.shortName));
  }
}

// A later file replaces a key of an earlier one, and the command line replaces both wherever it
// stands. The counts of 1 show that values are replaced and not appended. A bare @cycles also
// wins: it leaves the key present with no value, count 0, in place of the file's 3.
TEST_F(ArgsFilesTest, FilesAreReadFirstAndLaterOnesWin) {
  const std::string a = writeFile("a.txt", "@particles 10\n@cycles 3\n");
  const std::string b = writeFile("b.txt", "@cycles 7\n");
  const struct {
    std::vector<std::string> words;
    std::vector<KeyState> keys;
  } cases[] = {
      {{"@f", a}, {{"particles", 1, "10"}, {"cycles", 1, "3"}}},
      {{"@particles", "5", "@f", a}, {{"particles", 1, "5"}, {"cycles", 1, "3"}}},
      {{"@f", a, "@particles", "5"}, {{"particles", 1, "5"}, {"cycles", 1, "3"}}},
      {{"@f", a, "@f", b}, {{"particles", 1, "10"}, {"cycles", 1, "7"}}},
      {{"@f", b, "@f", a}, {{"particles", 1, "10"}, {"cycles", 1, "3"}}},
      {{"@cycles", "@f", a}, {{"particles", 1, "10"}, {"cycles", 0, ""}}},
      {{"@cycles", "1", "@f", b, "@a", "2"}, {{"cycles", 1, "1"}, {"a", 1, "2"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(joined(c.words));
    expectKeys(*build(c.words), c.keys);
  }
}

// A count of -1 means the key is absent and 0 that it is present without values. A # ends the line
// even inside a word, so "3#4 5" gives only "3". Values continue over line ends until the next
// key, so "@a 1" followed by "2" gives two.
TEST_F(ArgsFilesTest, FileContentsFollowTheGrammarLineByLine) {
  const struct {
    std::string name;
    std::string content;
    std::vector<KeyState> keys;
  } cases[] = {
      {"empty.txt", "", {{"particles", -1, ""}, {"a", -1, ""}}},
      {"comments.txt", "# heading\n\n   # @a 1\n\t\n", {{"particles", -1, ""}, {"a", -1, ""}}},
      {"cut.txt",
       "@particles 10 # ten\n@cycles 3#4 5\n#@a 1\n",
       {{"particles", 1, "10"}, {"cycles", 1, "3"}, {"a", -1, ""}}},
      {"crlf.txt",
       "@particles 10\r\n@cycles\r\n3 4\r\n",
       {{"particles", 1, "10"}, {"cycles", 2, "3"}}},
      {"lines.txt", "@a 1\n2\n@b\n", {{"a", 2, "1"}, {"b", 0, ""}}},
      {"unterminated.txt", "@a 1", {{"a", 1, "1"}}},
      {"with blank.txt", "@b x", {{"b", 1, "x"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto store = build({"@f", writeFile(c.name, c.content)});
    expectKeys(*store, c.keys);
  }
  // The number must convert although the line ends in "\r\n", so the carriage return may not stay
  // in the value.
  EXPECT_EQ(build({"@f", writeFile("number.txt", "@particles 10\r\n")})
                ->getValue<int>("particles", true, 0),
            10);
}

// Files know neither @f nor @versioninfo: both are refused as unknown names, so files do not nest
// and a file cannot ask for the banner. The usage text differs between an unknown first key and
// one that follows a valid key, as @bogus follows @a.
TEST_F(ArgsFilesTest, ErrorsInsideFilesAreReportedAsOnTheCommandLine) {
  const struct {
    std::string content;
    std::string what;
  } cases[] = {
      {"particles 10\n", plainUsage() + "'particles' is not a parameter; parameters are written "
                                        "@name value; did you mean @particles?"},
      {"\n  # note\n 5 @a\n",
       plainUsage() + "'5' is not a parameter; parameters are written @name value"},
      {"@a 1 @help\n",
       plainUsage() + "'@help' is not a parameter (the usage text above lists them)"},
      {"@f other.txt\n",
       unknownFirstKey("f") + "'@f' is not a parameter (the usage text above lists them)"},
      {"@versioninfo\n", unknownFirstKey("versioninfo") +
                             "'@versioninfo' is not a parameter (the usage text above lists them)"},
      {"@a 1\n@bogus 2\n",
       unknownLaterKey("bogus") + "'@bogus' is not a parameter (the usage text above lists them)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.content);
    // The words behind the file are valid by themselves, so the error can only come from the
    // file's content.
    const Failure failure = buildFailure({"@f", writeFile("bad.txt", c.content), "@a", "1"});
    EXPECT_EQ(failure.what, c.what);
    EXPECT_TRUE(failure.usageError);
  }
}

// A file that cannot be used is reported without the usage text and not as a usage error. A last
// @f without a name fails even when an earlier file was good.
TEST_F(ArgsFilesTest, UnusableFileRequestsEndConstruction) {
  const std::string good = writeFile("good.txt", "@a 1\n");
  // A folder can be opened like a file and fails only when it is read, which gives the second
  // message, "Could not read", in place of "Could not open".
  const std::string subdirectory = (directory / "folder").string();
  std::filesystem::create_directory(subdirectory);
  const struct {
    std::vector<std::string> words;
    std::string what;
  } cases[] = {
      // The system's reason behind the text.
      {{"@f", missingFile()},
       "Arguments: Could not open file " + missingFile() + ": No such file or directory"},
      // The word behind "@f" is always the file name, relative to the working directory.
      {{"@f", "@particles"},
       "Arguments: Could not open file @particles: No such file or directory"},
      // Files are read before the command-line text is looked at.
      {{"bogus", "@f", missingFile()},
       "Arguments: Could not open file " + missingFile() + ": No such file or directory"},
      {{"@f"}, "Arguments: Missing file name after @f"},
      {{"@a", "1", "@f"}, "Arguments: Missing file name after @f"},
      {{"@f", good, "@f"}, "Arguments: Missing file name after @f"},
      {{"@f", subdirectory}, "Arguments: Could not read file " + subdirectory + ": Is a directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(joined(c.words));
    const Failure failure = buildFailure(c.words);
    EXPECT_EQ(failure.what, c.what);
    EXPECT_FALSE(failure.usageError);
  }
}

// @verb takes the leading number of its first value, so "3x" gives 3 and a second value is
// ignored. For the two Q88 flags presence alone counts, whatever value follows.
TEST_F(ArgsTest, SwitchesSetProcessStateAndLeaveTheStore) {
  const struct {
    std::vector<std::string> words;
    int level;
    bool inQ88;
    bool outQ88;
  } cases[] = {
      {{"@verb", "3"}, 3, false, false},
      {{"@verb", "3x"}, 3, false, false},
      {{"@verb", "-1"}, -1, false, false},
      {{"@verb", "2", "5"}, 2, false, false},
      {{"@verb", "2 5"}, 2, false, false},
      {{"@inQ88", "yes"}, 0, true, false},
      {{"@outQ88"}, 0, false, true},
      {{"@inQ88", "@outQ88", "1", "@verb", "7"}, 7, true, true},
      {{"@a", "1"}, 0, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(joined(c.words));
    // SetUp runs once for the whole test, so each case has to clear what the one before it set.
    resetSwitches();
    const auto store = build(c.words);
    EXPECT_EQ(debug_level, c.level);
    EXPECT_EQ(args::Arguments::inQ88, c.inQ88);
    EXPECT_EQ(args::Arguments::outQ88, c.outQ88);
    // The switches are accepted although the name list lacks them, and are taken out again, so a
    // program never meets them among its own keys.
    expectKeys(*store, {{"inQ88", -1, ""}, {"outQ88", -1, ""}, {"verb", -1, ""}});
  }
}

TEST_F(ArgsFilesTest, SwitchesInFilesWorkAsOnTheCommandLine) {
  const auto store = build({"@f", writeFile("switches.txt", "@inQ88 x\n@verb 4\n@develop\n")});
  EXPECT_EQ(debug_level, 4);
  EXPECT_TRUE(args::Arguments::inQ88);
  EXPECT_FALSE(args::Arguments::outQ88);
  // @develop is accepted in the same way but stays in the store, where its presence can still be
  // asked for.
  expectKeys(*store, {{"inQ88", -1, ""}, {"verb", -1, ""}, {"develop", 0, ""}});
}

// The cases cover no value, no digits, a lone sign, one more than the largest 32-bit int, and a
// key directly behind @verb, which leaves it without a value.
TEST_F(ArgsTest, NonNumericVerbosityIsRefusedAndResetsTheLevel) {
  const std::vector<std::string> cases[] = {
      {"@verb"}, {"@verb", "x"}, {"@verb", "-"}, {"@verb", "2147483648"}, {"@verb", "@a", "3"},
  };
  for (const auto& words : cases) {
    SCOPED_TRACE(joined(words));
    // Starts from a level other than zero, so that the reset on failure can be seen.
    debug_level = 7;
    const Failure failure = buildFailure(words);
    EXPECT_EQ(failure.what, "Arguments: @verb has to be numeric!");
    EXPECT_FALSE(failure.usageError);
    EXPECT_EQ(debug_level, 0);
  }
}

// A failed construction does not undo the flags it has already set. Code that catches the error
// and goes on has to clear them itself.
TEST_F(ArgsTest, FlagsSetBeforeAFailedVerbosityStaySet) {
  EXPECT_EQ(buildFailure({"@inQ88", "@outQ88", "@verb", "x"}).what,
            "Arguments: @verb has to be numeric!");
  EXPECT_TRUE(args::Arguments::inQ88);
  EXPECT_TRUE(args::Arguments::outQ88);
}

// The key must be present whatever n is: an absent key fails even for 0 and -5, while a key
// without values passes for both 0 and -1.
TEST_F(ArgsTest, CheckDemandsEnoughNonEmptyValues) {
  const struct {
    std::vector<std::string> words;
    std::string key;
    int n;
    bool passes;
  } cases[] = {
      {{"@a"}, "a", 1, false},          {{"@a", "1"}, "a", 1, true},
      {{"@a"}, "a", 0, true},           {{"@a"}, "a", -1, true},
      {{"@a", "1", "2"}, "a", 2, true}, {{"@a", "1", "2"}, "a", 3, false},
      {{"@b", "1"}, "a", 0, false},     {{"@b", "1"}, "a", -5, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(joined(c.words) + " n=" + std::to_string(c.n));
    const auto store = build(c.words);
    if (c.passes) {
      EXPECT_EQ(store->check(c.key, c.n), 0);
      continue;
    }
    const Failure failure = failureOf([&] { store->check(c.key, c.n); });
    EXPECT_EQ(failure.what, plainUsage());
    EXPECT_TRUE(failure.usageError);
  }
}

// A key without values gives an empty string, so the result alone does not tell it from an empty
// value; only an absent key throws.
TEST_F(ArgsTest, IndexGivesFirstValueOrRefusesAbsentKey) {
  EXPECT_EQ((*build({"@a"}))["a"], "");
  EXPECT_EQ((*build({"@a", "x", "y"}))["a"], "x");
  const Failure failure = failureOf([&] { (*build({"@a", "1"}))["z"]; });
  EXPECT_EQ(failure.what, "# Usage: \narguments: could not access 'z'\n\n#\n" + usage);
  EXPECT_TRUE(failure.usageError);
}

// The message begins with the program's path as it was called, directories included, unlike the
// banner. A value behind @develop makes no difference.
TEST_F(ArgsTest, UnderDevelopmentNeedsTheDevelopWord) {
  const struct {
    std::string program;
    std::vector<std::string> words;
    std::string what; // empty when the call returns
  } cases[] = {
      {"./Morvath", {"@develop"}, ""},
      {"./Morvath", {"@develop", "yes"}, ""},
      {"./Morvath", {"@a", "1"}, "./Morvath: " + notTested},
      {"/opt/run/Morvath", {"@a"}, "/opt/run/Morvath: " + notTested},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program + " " + joined(c.words));
    if (c.what.empty()) {
      EXPECT_NO_THROW(build(c.words, c.program)->underDevelopment());
      continue;
    }
    const Failure failure = failureOf([&] { build(c.words, c.program)->underDevelopment(); });
    EXPECT_EQ(failure.what, c.what);
    EXPECT_FALSE(failure.usageError);
  }
}

} // namespace
