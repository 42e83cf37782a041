// What the argument library's tests share.
#pragma once

#include "Arguments.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

// argc/argv over owned strings; the pointers stay valid as long as this object lives.
class ArgumentVector {
public:
  explicit ArgumentVector(std::vector<std::string> allWords) : words(std::move(allWords)) {
    for (std::string& word : words)
      pointers.push_back(word.data());
    pointers.push_back(nullptr);
  }
  int argc() const { return static_cast<int>(words.size()); }
  char** argv() { return pointers.data(); }

private:
  std::vector<std::string> words;
  std::vector<char*> pointers;
};

// What a failed call threw: its text and whether it was the usage error.
struct Failure {
  std::string what;
  bool usageError = false;
};

template <class Action> Failure failureOf(Action&& action) {
  try {
    action();
  } catch (const velda::Exception& error) {
    return {error.what(), dynamic_cast<const args::Arguments::Exception*>(&error) != nullptr};
  }
  ADD_FAILURE() << "nothing was thrown";
  return {};
}

// The state one key should be in: its count and, when present, its first value.
struct KeyState {
  std::string key;
  int count;
  std::string first;
};

inline void expectKeys(const args::Arguments& store, const std::vector<KeyState>& keys) {
  for (const KeyState& state : keys) {
    SCOPED_TRACE("key " + state.key);
    EXPECT_EQ(store.count(state.key), state.count);
    if (state.count >= 0) {
      EXPECT_EQ(store[state.key], state.first);
    }
  }
}

inline std::string joined(const std::vector<std::string>& words) {
  std::string text;
  for (const std::string& word : words)
    text += "[" + word + "]";
  return text;
}

// Builds stores for the program "Morvath" with a fixed name list and usage text; the
// process-wide switches start cleared in every test.
class ArgsTest : public ::testing::Test {
protected:
  static inline const std::string usage = "# Morvath\n\t@a   <first>\n\t@b   <second>\n";

  void SetUp() override { resetSwitches(); }

  static void resetSwitches() {
    args::Arguments::inQ88 = false;
    args::Arguments::outQ88 = false;
    debug_level = 0;
  }

  std::unique_ptr<args::Arguments> build(const std::vector<std::string>& words,
                                         const std::string& program = "Morvath") const {
    std::vector<std::string> all{program};
    all.insert(all.end(), words.begin(), words.end());
    ArgumentVector vector(all);
    return std::make_unique<args::Arguments>(vector.argc(), vector.argv(), names, usage);
  }

  Failure buildFailure(const std::vector<std::string>& words,
                       const std::string& program = "Morvath") const {
    return failureOf([&] { build(words, program); });
  }

  // The texts of the usage errors for this usage text.
  static std::string plainUsage() { return "# Usage: \n#\n" + usage; }
  static std::string unknownFirstKey(const std::string& key) {
    return "# Usage: \n#\n# Argument @" + key + " not known! Possible arguments: \n#\n" + usage;
  }
  static std::string unknownLaterKey(const std::string& key) {
    return "# Usage: \n\nArgument @" + key + " not known! Possible arguments: \n#\n" + usage;
  }

  args::Argument_List names = args::Argument_List() << "a"
                                                    << "b"
                                                    << "particles"
                                                    << "cycles";
};
