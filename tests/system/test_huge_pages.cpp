// Huge-page advice for the gas's arrays: the span it covers, and that the kernel follows it.
#include "HugePages.h"

#include <gtest/gtest.h>

#include <sys/mman.h>

#include <cstdint>
#include <fstream>
#include <numeric>
#include <sstream>
#include <string>
#include <vector>

TEST(HugePages, SpanCoversTheWholeHugePagesInsideOnly) {
  constexpr std::uintptr_t MiB = std::uintptr_t{1} << 20;
  struct Case {
    std::uintptr_t address;
    std::size_t bytes;
    std::uintptr_t first;
    std::size_t spanBytes;
  };
  for (const Case& t : {
           Case{4 * MiB, 2 * MiB, 4 * MiB, 2 * MiB},          // exactly one page
           Case{4 * MiB, 2 * MiB - 1, 4 * MiB, 0},            // one byte short of it
           Case{MiB, 3 * MiB, 2 * MiB, 2 * MiB},              // ends on a boundary
           Case{4 * MiB + 100, 1000, 6 * MiB, 0},             // inside one page
           Case{2 * MiB + 16, 12000000, 4 * MiB, 8 * MiB},    // a matrix of 10^6 particles
           Case{0x7f0000000000 + 4096, 0, 0x7f0000200000, 0}, // nothing
       }) {
    const morvath::PageSpan span = morvath::hugePagesWithin(t.address, t.bytes);
    EXPECT_EQ(span.bytes, t.spanBytes) << t.address << " + " << t.bytes;
    if (t.spanBytes > 0) {
      EXPECT_EQ(span.first, t.first) << t.address << " + " << t.bytes;
    }
  }
}

TEST(HugePages, AdviceKeepsTheContents) {
  std::vector<int> numbers(3 * 1000 * 1000);
  std::iota(numbers.begin(), numbers.end(), 1);
  const std::vector<int> before = numbers;
  morvath::adviseHugePages(numbers.data() + 1, (numbers.size() - 1) * sizeof(int));
  EXPECT_EQ(numbers, before);
}

namespace {

// "always", "madvise" or "never": the bracketed word of the kernel's setting, "" without one.
std::string transparentHugePages() {
  std::ifstream setting("/sys/kernel/mm/transparent_hugepage/enabled");
  std::string text;
  std::getline(setting, text);
  const auto open = text.find('[');
  const auto close = text.find(']');
  return open < close && close != std::string::npos ? text.substr(open + 1, close - open - 1) : "";
}

// The kB of huge pages backing the mapping that holds `address`, from /proc/self/smaps, or -1.
long hugeKilobytesOfMapping(std::uintptr_t address) {
  std::ifstream smaps("/proc/self/smaps");
  bool inMapping = false;
  for (std::string line; std::getline(smaps, line);) {
    std::istringstream fields(line);
    std::uintptr_t from = 0;
    std::uintptr_t to = 0;
    char dash = 0;
    if (fields >> std::hex >> from >> dash >> to && dash == '-') { // a mapping's first line
      inMapping = from <= address && address < to;
    } else if (inMapping && line.rfind("AnonHugePages:", 0) == 0) {
      return std::stol(line.substr(line.find(':') + 1));
    }
  }
  return -1;
}

} // namespace

TEST(HugePages, AdvisedMemoryIsBackedByHugePages) {
  const std::string mode = transparentHugePages();
  if (mode != "always" && mode != "madvise") {
    GTEST_SKIP() << "the kernel gives no transparent huge pages here (" << mode << ")";
  }
  constexpr std::size_t bytes = std::size_t{8} << 20;
  void* const mapping =
      mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(mapping, MAP_FAILED);
  morvath::adviseHugePages(mapping, bytes);
  auto* const bytesOf = static_cast<unsigned char*>(mapping);
  for (std::size_t i = 0; i < bytes; i += 4096) {
    bytesOf[i] = 1;
  }
  EXPECT_GT(hugeKilobytesOfMapping(reinterpret_cast<std::uintptr_t>(mapping)), 0);
  munmap(mapping, bytes);
}
