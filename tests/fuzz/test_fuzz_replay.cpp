// Replays every stored fuzzing input (the seed corpus and each input that once crashed or
// hung) through the fuzzers' entry points: none may crash or let a foreign exception out.
#include "FuzzTargets.h"
#include "Process.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;
using Target = void (*)(const std::uint8_t*, std::size_t);

size_t replayAll(const std::string& name, Target target) {
  size_t replayed = 0;
  for (const char* folder : {"corpus", "regressions"}) {
    const fs::path inputs = fs::path(MORVATH_FUZZ_DIR) / folder / name;
    for (const fs::directory_entry& input : fs::directory_iterator(inputs)) {
      if (!input.is_regular_file() || input.path().filename() == ".gitkeep")
        continue;
      SCOPED_TRACE(input.path().string());
      const std::string bytes = testing_support::readFile(input.path());
      EXPECT_NO_THROW(target(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
      ++replayed;
    }
  }
  return replayed;
}

TEST(FuzzReplay, ArgumentText) { EXPECT_GT(replayAll("grammar", fuzzArgumentText), 0u); }

TEST(FuzzReplay, RunSetUp) { EXPECT_GT(replayAll("setup", fuzzRunSetUp), 0u); }

} // namespace
