// The fuzz targets' entry points, shared by the libFuzzer binaries and the replay test.
#pragma once

#include <cstddef>
#include <cstdint>

// Entry points shared by the libFuzzer binaries and the replay test. Each takes any bytes,
// must never crash or hang, and lets no exception but the program's own ones reach the
// driver; those are caught here as the driver would.

// The bytes as one text read into an argument store, followed by the store's queries.
void fuzzArgumentText(const std::uint8_t* data, std::size_t size);

// The bytes split at newlines into command-line words for a run's set-up, up to the refusal
// or the construction of the gas (no sweeps).
void fuzzRunSetUp(const std::uint8_t* data, std::size_t size);
