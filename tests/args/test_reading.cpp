// Reading the command line into the store: the grammar, the name test and typed lookup.
#include "ArgsTestSupport.h"

#include <climits>
#include <optional>
#include <sstream>
#include <stdexcept>

namespace {

// Each case is built into a store and checked key by key. A repeated key starts over instead of
// adding: "@a 1 2 @a 3" leaves a with the one value "3", and a last "@a" without a value empties
// it. "-5" counts as a value, since only a leading "@" starts a key.
TEST_F(ArgsTest, CommandLineWordsBecomeKeysAndValues) {
  const struct {
    std::vector<std::string> words;
    // Name, count and first value of a key. The count is -1 for an absent key, 0 for one given
    // without a value, otherwise the number of values: "@particles 10 20" gives 2 and "10".
    std::vector<KeyState> keys;
  } cases[] = {
      {{"@a", "1", "2", "@a", "3"}, {{"a", 1, "3"}, {"b", -1, ""}}},
      {{"@a", "1", "@b", "2", "@a"}, {{"a", 0, ""}, {"b", 1, "2"}}},
      {{"@a"}, {{"a", 0, ""}}},
      {{"@particles", "10", "20"}, {{"particles", 2, "10"}}},
      {{"@cycles", "@a", "7"}, {{"cycles", 0, ""}, {"a", 1, "7"}}},
      {{"@a", "-5"}, {{"a", 1, "-5"}}},
      // The command line is one line of text: a "#" drops every word behind it.
      {{"@particles", "10", "#note", "@cycles", "5"}, {{"particles", 1, "10"}, {"cycles", -1, ""}}},
      {{"@a", "x#y", "z"}, {{"a", 1, "x"}}},
      // Words are split again at any white space.
      {{"@particles 10"}, {{"particles", 1, "10"}}},
      {{"@a", "1\t2\n3\r4\v5\f6"}, {{"a", 6, "1"}}},
      {{"@a", "", "1"}, {{"a", 1, "1"}}},
      // Built-in names need no declaration.
      {{"@develop"}, {{"develop", 0, ""}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(joined(c.words));
    expectKeys(*build(c.words), c.keys);
  }
}

TEST_F(ArgsTest, EmptyArgumentVectorGivesEmptyStoreWithoutProgramName) {
  ArgumentVector none({});
  // Construction must cope without argv[0], the word that normally names the program and is
  // skipped. The message below then has nothing in front of its colon.
  const args::Arguments store(none.argc(), none.argv(), names, usage);
  EXPECT_EQ(store.count("a"), -1);
  EXPECT_EQ(failureOf([&] { store.underDevelopment(); }).what,
            ": This program is not tested!\nIf you still want to use it add @develop to the "
            "arguments.");
}

// Each usage error is its text as it always was, then one line that says what is wrong.
const std::string grammar = "; parameters are written @name value";
// Ends the error for a well-formed name that is unknown and close to no declared one. Words that
// break the @name form, a bare "@" included, end with the grammar text instead.
const std::string listed = " (the usage text above lists them)";

// The opening of each text depends on where reading stopped. A word without "@" gives the plain
// usage; an unknown name gives one text as the first key and another after a valid key. @help is
// special: behind a valid key it gives the plain usage, and "@a @help @bogus" shows that the first
// bad word ends the reading. For the guess, leading dashes and anything from "=" on are ignored,
// so "--particles" and "@particles=100" both lead to @particles.
TEST_F(ArgsTest, MalformedCommandLinesGiveUsageErrors) {
  const struct {
    std::vector<std::string> words;
    std::string what;
  } cases[] = {
      {{}, plainUsage() + "no parameters given: write them as @name value, or @f FILE"},
      {{"5", "@particles", "10"}, plainUsage() + "'5' is not a parameter" + grammar},
      {{"@particles", "10", "@help"}, plainUsage() + "'@help' is not a parameter" + listed},
      {{"@a", "@help", "@bogus"}, plainUsage() + "'@help' is not a parameter" + listed},
      {{"@help"}, unknownFirstKey("help") + "'@help' is not a parameter" + listed},
      {{"@bogus", "1"}, unknownFirstKey("bogus") + "'@bogus' is not a parameter" + listed},
      {{"@"}, unknownFirstKey("") + "'@' is not a parameter" + grammar},
      // Words written as other programs take theirs: the name they meant, when one is close.
      {{"--particles", "100"},
       plainUsage() + "'--particles' is not a parameter" + grammar + "; did you mean @particles?"},
      {{"-p", "100"}, plainUsage() + "'-p' is not a parameter" + grammar},
      {{"particles", "100"},
       plainUsage() + "'particles' is not a parameter" + grammar + "; did you mean @particles?"},
      {{"@particles=100"},
       unknownFirstKey("particles=100") + "'@particles=100' is not a parameter" + grammar +
           "; did you mean @particles?"},
      {{"@a", "1", "@cycles=5"},
       unknownLaterKey("cycles=5") + "'@cycles=5' is not a parameter" + grammar +
           "; did you mean @cycles?"},
      // A control character is shown, not written: the line stays one line.
      {{"\x01x"}, plainUsage() + "'\\x01x' is not a parameter" + grammar},
      // A name that differs from a declared one by little gets that one named.
      {{"@Particles", "1"},
       unknownFirstKey("Particles") + "'@Particles' is not a parameter; did you mean @particles?"},
      {{"@particle", "1"},
       unknownFirstKey("particle") + "'@particle' is not a parameter; did you mean @particles?"},
      {{"@a", "1", "@bogus", "2"},
       unknownLaterKey("bogus") + "'@bogus' is not a parameter" + listed},
      {{"@a", "1", "@Cycles"},
       unknownLaterKey("Cycles") + "'@Cycles' is not a parameter; did you mean @cycles?"},
      {{"@a", "1", "@cylces"},
       unknownLaterKey("cylces") + "'@cylces' is not a parameter; did you mean @cycles?"},
      // Too far from every name, or too short to tell a slip from another word: no guess.
      {{"@a", "1", "@cyc"}, unknownLaterKey("cyc") + "'@cyc' is not a parameter" + listed},
      {{"@c", "1"}, unknownFirstKey("c") + "'@c' is not a parameter" + listed},
      {{"@a", "1", "@"}, unknownLaterKey("") + "'@' is not a parameter" + grammar},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(joined(c.words));
    const Failure failure = buildFailure(c.words);
    EXPECT_EQ(failure.what, c.what);
    EXPECT_TRUE(failure.usageError);
  }
}

// The other tests assemble their expected texts from helpers such as plainUsage(). Here the three
// forms are spelled out, so a change to a helper and the code together still shows.
TEST_F(ArgsTest, UsageErrorTextsInFull) {
  EXPECT_EQ(buildFailure({}).what, "# Usage: \n#\n# Morvath\n\t@a   <first>\n\t@b   <second>\n"
                                   "no parameters given: write them as @name value, or @f FILE");
  EXPECT_EQ(buildFailure({"@bogus"}).what,
            "# Usage: \n#\n# Argument @bogus not known! Possible arguments: \n#\n# Morvath\n\t@a"
            "   <first>\n\t@b   <second>\n'@bogus' is not a parameter (the usage text above lists "
            "them)");
  // After a valid key the sentence follows an empty line and has no "# " before it, unlike the
  // form for a first key above.
  EXPECT_EQ(buildFailure({"@a", "@bogus"}).what,
            "# Usage: \n\nArgument @bogus not known! Possible arguments: \n#\n# Morvath\n\t@a"
            "   <first>\n\t@b   <second>\n'@bogus' is not a parameter (the usage text above lists "
            "them)");
}

TEST_F(ArgsTest, NameListIgnoresRepeatsAndIsCopiedIntoTheStore) {
  args::Argument_List list;
  list << "x"
       << "x"
       << "";
  // The empty string is a name like any other. Once declared, it makes a bare "@" a valid key,
  // which the store below relies on.
  EXPECT_EQ(list.names(), (std::set<std::string>{"", "x"}));

  ArgumentVector vector({"Morvath", "@x", "@"});
  args::Arguments store(vector.argc(), vector.argv(), list, usage);
  EXPECT_EQ(store.count("x"), 0);
  EXPECT_EQ(store.count(""), 0);

  // The store was built before this name was added. It must keep refusing @late, which it would
  // accept if it held a reference to the list.
  list << "late";
  std::istringstream text("@late 1");
  EXPECT_EQ(failureOf([&] { text >> store; }).what,
            unknownFirstKey("late") + "'@late' is not a parameter" + listed);
}

// A second text updates the store without clearing it: a keeps "1", b goes from "9" to "2" with a
// count of 1, and cycles is new. Only the parsing state starts again, so a text must open with a
// key of its own.
TEST_F(ArgsTest, EachTextReadIntoAStoreStartsAfresh) {
  auto store = build({"@a", "1", "@b", "9"});
  std::istringstream more("@b 2\n@cycles\n");
  more >> *store;
  expectKeys(*store, {{"a", 1, "1"}, {"b", 1, "2"}, {"cycles", 0, ""}});

  // The last key read was @cycles, yet a leading "7" is not added to it. Blank lines do not count
  // as words, so the third text fails on "1".
  for (const auto& [text, word] : std::vector<std::pair<std::string, std::string>>{
           {"7", "7"}, {"5 @b", "5"}, {"\n\n 1 # a value cannot continue the last key\n", "1"}}) {
    SCOPED_TRACE(text);
    std::istringstream in(text);
    const Failure failure = failureOf([&] { in >> *store; });
    EXPECT_EQ(failure.what, plainUsage() + "'" + word + "' is not a parameter" + grammar);
    EXPECT_TRUE(failure.usageError);
  }
}

// Hands out its text, then fails like a device with a read error.
class FailingBuffer : public std::streambuf {
public:
  // The string is moved into the member first, then the read area is set to the member's
  // characters. These pointers stay valid only while text is neither changed nor moved.
  explicit FailingBuffer(std::string content) : text(std::move(content)) {
    setg(this->text.data(), this->text.data(), this->text.data() + this->text.size());
  }

protected:
  // Called once the read area is used up. The stream's input functions catch the exception and set
  // badbit, so the reader sees a failed stream and not a throw.
  int_type underflow() override { throw std::runtime_error("read error"); }

private:
  std::string text;
};

// Reading is all or nothing. Both lines arrive complete before the error, yet b stays absent and a
// keeps "1", so the store may take nothing until the whole text has been read.
TEST_F(ArgsTest, StreamThatFailsBeforeItsEndLeavesStoreUnchanged) {
  auto store = build({"@a", "1"});
  FailingBuffer buffer("@b 2\n@a 3\n");
  std::istream failing(&buffer);
  EXPECT_EQ(&(failing >> *store), &failing);
  EXPECT_TRUE(failing.bad());
  expectKeys(*store, {{"a", 1, "1"}, {"b", -1, ""}});

  // Here the text is intact but the stream has failed beforehand, so nothing may be read from it.
  std::istringstream alreadyFailed("@b 2");
  alreadyFailed.setstate(std::ios::failbit);
  alreadyFailed >> *store;
  expectKeys(*store, {{"b", -1, ""}});
}

// The value must be given as the message shows it, with control characters already escaped. The
// key is fixed to a, the one the conversion cases use.
std::string invalidValue(const std::string& value, const std::string& expected) {
  return "# Usage: Argument 'a' has an invalid value '" + value + "': expected " + expected;
}

// Each case gives the values of key a; no expected number means the first value is invalid.
template <class T> struct Conversion {
  // May be empty, which stands for "@a" with no value behind it.
  std::vector<std::string> values;
  std::optional<T> number;
};

// Runs the same checks for int, long and double. Each case gets a store of its own, so no value
// carries over from the case before.
class ArgsConversionTest : public ArgsTest {
protected:
  template <class T>
  void expectConversions(const std::vector<Conversion<T>>& cases, const std::string& expected) {
    for (const Conversion<T>& c : cases) {
      std::vector<std::string> words{"@a"};
      words.insert(words.end(), c.values.begin(), c.values.end());
      SCOPED_TRACE(joined(words));
      const auto store = build(words);
      if (c.number) {
        // None of the expected numbers is 0, so returning the default T{} by mistake would fail
        // here.
        EXPECT_EQ(store->getValue<T>("a", true, T{}), *c.number);
        continue;
      }
      // Not required: a present key is converted all the same.
      const Failure failure = failureOf([&] { store->getValue<T>("a", false, T{}); });
      // The message quotes the first value only: "@a x 10" reports 'x', and a key without values
      // reports ''.
      EXPECT_EQ(failure.what, invalidValue(c.values.empty() ? "" : c.values.front(), expected));
      EXPECT_TRUE(failure.usageError);
    }
  }
};

// A number is the whole value: what merely begins with one is refused, not cut short.
TEST_F(ArgsConversionTest, FirstValueConvertsAsInt) {
  // The limits are tried from both sides: 2147483647 is accepted and 2147483648 refused. Leading
  // zeros do not mean octal, so "007" is 7, and "200.0" is refused although its value is whole.
  expectConversions<int>({{{"-7"}, -7},
                          {{"+3"}, 3},
                          {{"007"}, 7},
                          {{"10", "x"}, 10},
                          {{"2147483647"}, INT_MAX},
                          {{"-2147483648"}, INT_MIN},
                          {{"12abc"}, std::nullopt},
                          {{"1.5"}, std::nullopt},
                          {{"200.0"}, std::nullopt},
                          {{"1e1"}, std::nullopt},
                          {{"0x10"}, std::nullopt},
                          {{"+-3"}, std::nullopt},
                          {{"+"}, std::nullopt},
                          {{"x12"}, std::nullopt},
                          {{"99999999999"}, std::nullopt},
                          {{"2147483648"}, std::nullopt},
                          {{"-"}, std::nullopt},
                          {{"x", "10"}, std::nullopt},
                          {{}, std::nullopt}},
                         "a whole number from -2147483648 to 2147483647");
}

TEST_F(ArgsConversionTest, FirstValueConvertsAsLong) {
  // "99999999999", too large for int above, fits here. The limits assume a long of 64 bits.
  expectConversions<long>({{{"99999999999"}, 99999999999L},
                           {{"9223372036854775807"}, LONG_MAX},
                           {{"-12abc"}, std::nullopt},
                           {{"9223372036854775808"}, std::nullopt},
                           {{"x12"}, std::nullopt},
                           {{}, std::nullopt}},
                          "a whole number from -9223372036854775808 to 9223372036854775807");
}

TEST_F(ArgsConversionTest, FirstValueConvertsAsDouble) {
  // Exponents are accepted here, unlike for int. The expected numbers are exactly representable,
  // so comparing with == is sound.
  expectConversions<double>({{{"1.5"}, 1.5},
                             {{"-2e3"}, -2000.0},
                             {{"7"}, 7.0},
                             {{"1.5x"}, std::nullopt},
                             {{"x"}, std::nullopt},
                             {{}, std::nullopt}},
                            "a number");
}

TEST_F(ArgsConversionTest, ControlCharactersOfARefusedValueAreShownEscaped) {
  // The escape ends at the "x", which is no hex digit: the value is "3", the byte 1 and "x". The
  // message shows that byte as the four characters \x01.
  const auto store = build({"@a", "3\x01x"});
  EXPECT_EQ(failureOf([&] { store->getValue<int>("a", true, 0); }).what,
            invalidValue("3\\x01x", "a whole number from -2147483648 to 2147483647"));
}

// The word after @f is a file name and is passed over even when it looks like an option, so "@f
// --help --version" finds "--version". Words must match whole: "--helpful" is not "--help".
TEST(RequestedOption, FirstOfTheOptionsOutsideFileNames) {
  const struct {
    std::vector<std::string> words;
    std::optional<std::string> found;
  } cases[] = {
      {{"prog", "--help"}, "--help"},
      {{"prog", "@a", "1", "-h", "--version"}, "-h"},
      {{"prog", "@f", "--help"}, std::nullopt},
      {{"prog", "@f", "--help", "--version"}, "--version"},
      {{"prog", "@a", "--helpful"}, std::nullopt},
      {{"prog"}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(joined(c.words));
    ArgumentVector words(c.words);
    // The order of the words decides, not the order of this list: "-h" before "--version" gives
    // "-h". No declared names are passed, so the search needs no store.
    EXPECT_EQ(args::requestedOption(words.argc(), words.argv(), {"--help", "-h", "--version"}),
              c.found);
  }
}

TEST_F(ArgsTest, AbsentKeyGivesDefaultOrRequiredError) {
  const auto store = build({"@a", "1"});
  EXPECT_EQ(store->getValue<int>("b", false, 42), 42);
  EXPECT_EQ(store->getValue<long>("b", false, -3L), -3L);
  // With required set, the default is ignored. The error does not depend on the type asked for, so
  // int and long must give the same text.
  const Failure asInt = failureOf([&] { store->getValue<int>("b", true, 0); });
  const Failure asLong = failureOf([&] { store->getValue<long>("b", true, 0L); });
  for (const Failure& failure : {asInt, asLong}) {
    EXPECT_EQ(failure.what, "# Usage: Argument 'b' is required.");
    EXPECT_TRUE(failure.usageError);
  }
}

} // namespace
