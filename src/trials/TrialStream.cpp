#include "TrialStream.h"

#include "GslTypes.h"
#include "HeldSignals.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <system_error>
#include <thread>

namespace morvath {

namespace {

// Trials per piece: large enough that handing over a piece costs little per trial, small enough
// that all the pieces in flight take two megabytes.
constexpr std::size_t pieceTrials = 16384;

} // namespace

// A worker thread drawing the trials of seeds s, s + 1, s + 2, ... into a ring of pieces, ahead
// of the caller that applies them. The caller may start it over at another seed at any time;
// what was drawn for the old seeds is dropped.
//
// The ring's invariant. Pieces are numbered from the start; piece k lies in slot k % pieceCount.
// - published counts the pieces the worker has filled, released those the caller has given
//   back or a restart has dropped. Both only grow, each changes under the mutex only, and
//   0 <= published - released <= pieceCount: at most pieceCount pieces are in flight, so memory
//   stays at pieceCount · pieceTrials trials whatever the sweep's size.
// - Pieces released ... published - 1 are the caller's: filled, handed out in order, the head
//   piece (number released) `offset` trials in. Every other slot is the worker's; it fills
//   piece number published, and only while a slot is free.
// - A restart or pause ends the round: released jumps to published, and a piece the worker was
//   filling for the old round is not published (publish checks the round under the mutex), so
//   the caller never sees trials of seeds it did not ask for.
class Prefetcher {
public:
  Prefetcher(std::unique_ptr<TrialDraws> workerDraws, std::size_t sweepTrials)
      : draws(std::move(workerDraws)), trialsPerSweep(sweepTrials),
        storage(pieceCount * pieceTrials) {
    // Signals are for the caller's thread, which holds them back while it writes rows.
    const HeldSignals heldForTheWorker;
    worker = std::thread([this] { work(); });
  }

  ~Prefetcher() {
    {
      const std::lock_guard<std::mutex> lock(mutex);
      stopping = true;
    }
    changed.notify_all();
    worker.join();
  }

  Prefetcher(const Prefetcher&) = delete;
  Prefetcher& operator=(const Prefetcher&) = delete;

  // Drops what was drawn; the worker draws the trials of `first`, first + 1, ... next.
  void restart(unsigned long first) { startRound(true, first); }
  // Drops what was drawn; the worker waits for the next restart.
  void pause() { startRound(false, 0); }

  // The next trials of the stream, at most `most`; waits until the worker has drawn them.
  TrialSpan take(std::size_t most) {
    if (offset == pieceTrials) {
      releaseHeadPiece();
    }
    if (published.load(std::memory_order_acquire) == released.load(std::memory_order_relaxed)) {
      std::unique_lock<std::mutex> lock(mutex);
      callerWaiting = true;
      changed.wait(lock, [this] { return published.load() != released.load(); });
      callerWaiting = false;
    }
    const PlacedTrial* const piece = pieceAt(released.load(std::memory_order_relaxed));
    const std::size_t count = std::min(most, pieceTrials - offset);
    const TrialSpan span{piece + offset, count};
    offset += count;
    return span;
  }

private:
  // A waiting worker is woken once half the ring is free, a system call and, in a virtual
  // machine, an interrupt sent to the other processor, both costly: a ring of 16 pieces wakes it
  // every 131072 trials. Measured against 4 pieces (alternating runs): 14% less wall time at
  // 10^6 particles, where the applying thread sent the wakes, and 4% less CPU time at 1000.
  static constexpr std::uint64_t pieceCount = 16;

  PlacedTrial* pieceAt(std::uint64_t serial) {
    return storage.data() + (serial % pieceCount) * pieceTrials;
  }

  void startRound(bool draw, unsigned long first) {
    {
      const std::lock_guard<std::mutex> lock(mutex);
      ++round;
      drawing = draw;
      roundSeed = first;
      released.store(published.load());
    }
    offset = 0;
    changed.notify_all();
  }

  // Wakes a waiting worker only once half the ring is free, so that it fills several pieces
  // for each wake-up, a system call on either side.
  void releaseHeadPiece() {
    bool wake = false;
    {
      const std::lock_guard<std::mutex> lock(mutex);
      released.store(released.load() + 1);
      wake = workerWaiting && freePieces() >= pieceCount / 2;
    }
    offset = 0;
    if (wake) {
      changed.notify_all();
    }
  }

  std::uint64_t freePieces() const { return pieceCount - (published.load() - released.load()); }

  void work() {
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
      changed.wait(lock, [this] { return stopping || drawing; });
      if (stopping) {
        return;
      }
      const std::uint64_t thisRound = round;
      const unsigned long first = roundSeed;
      lock.unlock();
      drawRound(thisRound, first);
      lock.lock();
    }
  }

  // Fills pieces with the trials of first, first + 1, ... until the round ends.
  void drawRound(std::uint64_t thisRound, unsigned long first) {
    PlacedTrial* piece = freePiece(thisRound);
    std::size_t filled = 0;
    for (unsigned long seed = first; piece != nullptr; ++seed) {
      draws->seed(seed);
      for (std::size_t remaining = trialsPerSweep; remaining > 0 && piece != nullptr;) {
        const std::size_t count = std::min(remaining, pieceTrials - filled);
        draws->draw(piece + filled, count);
        filled += count;
        remaining -= count;
        if (filled == pieceTrials) {
          piece = publish(thisRound) ? freePiece(thisRound) : nullptr;
          filled = 0;
        }
      }
    }
  }

  // The piece to fill next, once the caller has one to spare; null when the round has ended.
  PlacedTrial* freePiece(std::uint64_t thisRound) {
    std::unique_lock<std::mutex> lock(mutex);
    if (!roundOver(thisRound) && freePieces() == 0) {
      workerWaiting = true;
      changed.wait(lock, [this, thisRound] {
        return roundOver(thisRound) || freePieces() >= pieceCount / 2;
      });
      workerWaiting = false;
    }
    return roundOver(thisRound) ? nullptr : pieceAt(published.load());
  }

  bool publish(std::uint64_t thisRound) {
    bool wake = false;
    {
      const std::lock_guard<std::mutex> lock(mutex);
      if (roundOver(thisRound)) {
        return false;
      }
      published.store(published.load() + 1);
      wake = callerWaiting;
    }
    if (wake) {
      changed.notify_all();
    }
    return true;
  }

  bool roundOver(std::uint64_t thisRound) const { return stopping || round != thisRound; }

  const std::unique_ptr<TrialDraws> draws; // the worker's own
  const std::size_t trialsPerSweep;
  std::vector<PlacedTrial> storage; // pieceCount pieces

  std::mutex mutex;
  std::condition_variable changed;
  // Changed under the mutex only; atomic so that the caller can look without taking it.
  std::atomic<std::uint64_t> published{0}; // pieces filled since the start
  std::atomic<std::uint64_t> released{0};  // pieces given back or dropped since the start
  std::uint64_t round = 0;                 // counts restarts and pauses
  unsigned long roundSeed = 0;
  bool drawing = false;
  bool stopping = false;
  bool workerWaiting = false; // for a free piece
  bool callerWaiting = false; // for a filled piece

  std::size_t offset = 0; // the caller's: trials of the head piece handed out
  std::thread worker;     // last: it starts once everything above is ready
};

TrialStream::TrialStream(GeneratorType generator, int particles)
    : type(generator), numPart(particles),
      trialsPerSweep(particles > 0 ? 3 * static_cast<std::size_t>(particles) : 0),
      draws(makeTrialDraws(generator, particles)), inPlace(draws->cheapestInPlace()),
      drawn(inPlace ? 0 : std::min(trialsPerSweep, pieceTrials)) {}

TrialStream::~TrialStream() = default;

void TrialStream::beginFollowing(unsigned long seed) {
  // The worker's trials go on where the previous sweep's end: of use only when that sweep was
  // taken whole. Otherwise the worker starts over and this sweep is drawn here.
  if (fromWorker && left > 0) {
    prefetcher->pause();
    ahead.reset();
  }
  left = trialsPerSweep;
  fromWorker = ahead == seed;
  if (fromWorker) {
    ahead = seed + 1;
  } else {
    draws->seed(seed);
    followSeeds(seed);
  }
  previous = seed;
}

TrialSpan TrialStream::nextSpan() {
  TrialSpan span;
  if (fromWorker) {
    span = prefetcher->take(left);
  } else {
    span = {drawn.data(), std::min(left, drawn.size())};
    draws->draw(drawn.data(), span.count);
  }
  left -= span.count;
  return span;
}

// Seeds that follow one another are likely to go on doing so: the worker draws the ones after
// this. Any other seed stops it, so that it does not draw for seeds that will not come.
void TrialStream::followSeeds(unsigned long seed) {
  if (previous == seed - 1 && workerReady()) {
    prefetcher->restart(seed + 1);
    ahead = seed + 1;
  } else if (ahead) {
    prefetcher->pause();
    ahead.reset();
  }
}

bool TrialStream::workerReady() {
  if (!prefetcher && !workerFailed && trialsPerSweep > 0) {
    try {
      prefetcher = std::make_unique<Prefetcher>(makeTrialDraws(type, numPart), trialsPerSweep);
    } catch (const std::system_error&) {
      workerFailed = true; // the process may start no more threads: draw every sweep here
    }
  }
  return prefetcher != nullptr;
}

} // namespace morvath
