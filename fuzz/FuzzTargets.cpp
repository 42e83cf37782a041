/*
 * Turns arbitrary bytes into calls on the argument store and on a run's set-up. One path reads the
 * bytes as a text into a store and queries it under every declared name; the other splits them
 * into command-line words and goes on to build the gas. On both a velda::Exception counts as an
 * ordinary refusal, while any other exception passes through to the caller.
 */
#include "FuzzTargets.h"

#include "Arguments.h"
#include "Exception.h"
#include "RunSetup.h"

#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Keeps standard output quiet (the seed warning) while the set-up runs.
class SilencedOutput {
public:
  // Without a buffer std::cout is in its bad state, so what is inserted is dropped.
  SilencedOutput() : saved(std::cout.rdbuf(nullptr)) {}
  ~SilencedOutput() {
    std::cout.rdbuf(saved);
    std::cout.clear();
  }
  // A copy would put the buffer back a second time, perhaps while another object still silences
  // the stream.
  SilencedOutput(const SilencedOutput&) = delete;
  SilencedOutput& operator=(const SilencedOutput&) = delete;

private:
  std::streambuf* saved;
};

// Each query gets its own try block, so one refusal does not skip the queries after it.
template <class Query> void refusalsAllowed(Query query) {
  try {
    query();
  } catch (const velda::Exception&) {
  }
}

void queryEveryName(const args::Arguments& store, const args::Argument_List& names) {
  for (const std::string& name : names.names()) {
    refusalsAllowed([&] { store.count(name); });
    refusalsAllowed([&] { store.getValue<int>(name, false, 0); });
    refusalsAllowed([&] { store.getValue<long>(name, true, 0); });
    refusalsAllowed([&] { store.check(name, 1); });
    refusalsAllowed([&] { static_cast<void>(store[name]); });
  }
  refusalsAllowed([&] { store.underDevelopment(); });
}

std::vector<std::string> commandLineWords(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> words{"morvath"};
  std::istringstream lines(std::string(reinterpret_cast<const char*>(data), size));
  std::string word;
  // The program's name counts towards the 64, so at most 63 lines are taken.
  while (std::getline(lines, word) && words.size() < 64) {
    // Argument files are fuzzed through their text; here a named file never exists, so the
    // fuzzer cannot reach the machine's own files (an endless /dev/zero, say).
    const bool namesFile = words.back() == "@f";
    words.push_back(namesFile ? "/nonexistent/fuzzed-argument-file" : word);
  }
  return words;
}

// Far beyond what a fuzzing process may allocate; such gases are only read, not built.
bool fitsFuzzingMemory(const morvath::RunParameters& run) {
  return run.particles <= 100000 && run.maxEnergy <= 200;
}

} // namespace

void fuzzArgumentText(const std::uint8_t* data, std::size_t size) {
  args::Argument_List names = morvath::declareRunParameters();
  names << "a"
        << "";
  try {
    args::Arguments store(0, nullptr, names, "# fuzz\n");
    std::istringstream text(std::string(reinterpret_cast<const char*>(data), size));
    text >> store;
    queryEveryName(store, names);
  } catch (const velda::Exception&) {
  }
}

void fuzzRunSetUp(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::string> words = commandLineWords(data, size);
  std::vector<char*> argv;
  // The pointers lead into the strings of `words`, which must not change while they are used; the
  // extra place is for the closing null pointer.
  argv.reserve(words.size() + 1);
  for (const std::string& word : words)
    argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  const args::Argument_List names = morvath::declareRunParameters();
  const std::string usage = morvath::simulatorUsage(words.front());
  const SilencedOutput quiet;
  try {
    args::Arguments store(static_cast<int>(words.size()), argv.data(), names, usage);
    morvath::RunParameters run = morvath::readRunParameters(store);
    if (fitsFuzzingMemory(run))
      morvath::buildGroundState(run);
  } catch (const velda::Exception&) {
  }
}
