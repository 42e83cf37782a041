// Large arrays asked to be backed by huge pages.
#pragma once

#include <cstddef>
#include <cstdint>

namespace morvath {

// The whole huge pages (2 MiB, the x86-64 size) inside the bytes [address, address + bytes):
// the first one's address and their total length, 0 when none lies inside.
struct PageSpan {
  std::uintptr_t first = 0;
  std::size_t bytes = 0;
};
PageSpan hugePagesWithin(std::uintptr_t address, std::size_t bytes);

// Asks the kernel to back the whole huge pages inside `data` with huge pages: a kernel whose
// transparent huge pages are in "madvise" mode gives them only to memory that asks. An array
// read at random addresses then misses the address-translation caches far less.
// Advice only: a kernel without them refuses, and the memory works as before. Give it before
// the memory is first written, when the kernel can fault the huge pages in directly.
void adviseHugePages(void* data, std::size_t bytes);

} // namespace morvath
