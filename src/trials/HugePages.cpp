#include "HugePages.h"

#include <sys/mman.h>

namespace morvath {

namespace {

constexpr std::uintptr_t hugePageBytes = std::uintptr_t{2} << 20;

} // namespace

PageSpan hugePagesWithin(std::uintptr_t address, std::size_t bytes) {
  const std::uintptr_t first = (address + hugePageBytes - 1) & ~(hugePageBytes - 1);
  const std::uintptr_t end = (address + bytes) & ~(hugePageBytes - 1);
  return {first, end > first ? end - first : 0};
}

void adviseHugePages(void* data, std::size_t bytes) {
#ifdef MADV_HUGEPAGE
  const PageSpan span = hugePagesWithin(reinterpret_cast<std::uintptr_t>(data), bytes);
  if (span.bytes > 0) {
    // The result is ignored on purpose: refused advice leaves ordinary pages, which work. The
    // span is the address rounded to whole huge pages, only handed to the kernel.
    // NOLINTNEXTLINE(performance-no-int-to-ptr)
    static_cast<void>(madvise(reinterpret_cast<void*>(span.first), span.bytes, MADV_HUGEPAGE));
  }
#else
  static_cast<void>(data);
  static_cast<void>(bytes);
#endif
}

} // namespace morvath
