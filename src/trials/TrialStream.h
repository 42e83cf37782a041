// A gas's trials, sweep after sweep, drawn ahead by a second thread where that pays.
#pragma once

#include "TrialChoice.h"
#include "TrialDraws.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

namespace morvath {

// Trials handed out by TrialStream, valid until its next call.
struct TrialSpan {
  const PlacedTrial* first = nullptr;
  std::size_t count = 0;

  const PlacedTrial* begin() const { return first; }
  const PlacedTrial* end() const { return first + count; }
};

class Prefetcher;

// The trials of a gas's sweeps: 3 · numPart per sweep, drawn for the sweep's seed (with Philox,
// its number: see TrialStreamSlot.h). Once two
// sweeps come with consecutive seeds, as a run's do, a worker thread draws the trials of the
// seeds after them ahead while the caller applies the current ones, unless the draws cost less
// taken in place (TrialDraws::cheapestInPlace). A sweep whose seed is not
// the one drawn ahead is drawn by the caller, so every seed gets its own trials whatever the
// timing. The trials travel in pieces of a fixed size, so memory stays bounded for any numPart.
class TrialStream {
public:
  TrialStream(GeneratorType generator, int particles);
  ~TrialStream();
  TrialStream(const TrialStream&) = delete;
  TrialStream& operator=(const TrialStream&) = delete;

  // Starts the trials of the sweep with this seed. Inline, as next's end of a sweep: a small
  // gas's sweep is a few dozen trials.
  void begin(unsigned long seed) {
    if (inPlace) {
      inPlaceSweep = draws->sweepInPlace(seed);
      left = trialsPerSweep;
    } else {
      beginFollowing(seed);
    }
  }
  // The next trials of the current sweep, in order; empty once all have been handed out.
  TrialSpan next() {
    if (left == 0) {
      return {};
    }
    if (inPlace) {
      left = 0;
      return {inPlaceSweep, trialsPerSweep};
    }
    return nextSpan();
  }

private:
  void beginFollowing(unsigned long seed);
  TrialSpan nextSpan();
  void followSeeds(unsigned long seed);
  bool workerReady();

  const GeneratorType type;
  const int numPart;
  const std::size_t trialsPerSweep;
  const std::unique_ptr<TrialDraws> draws;   // the caller's own
  const bool inPlace;                        // draws->cheapestInPlace(): no worker, ever
  const PlacedTrial* inPlaceSweep = nullptr; // then the current sweep's trials
  std::vector<PlacedTrial> drawn;
  std::unique_ptr<Prefetcher> prefetcher;
  bool workerFailed = false; // no thread could be started: the caller draws every sweep
  std::optional<unsigned long> previous;
  std::optional<unsigned long> ahead; // the seed whose trials the worker draws next
  bool fromWorker = false;
  std::size_t left = 0; // trials of the current sweep not yet handed out
};

} // namespace morvath
