#include "MorvathSys.h"

#include "EnergyBounds.h"
#include "Exception.h"
#include "HugePages.h"
#include "TrialStream.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <iomanip>
#include <iostream>
#include <new>
#include <sstream>
#include <string>

using morvath::TrialChoice;
using morvath::TrialSpan;
using morvath::TrialStream;

namespace {

const char* const source = "MorvathSys";

// Energies are summed in 64 bits, so no sum of int quantum numbers can wrap.
std::int64_t stateEnergy(std::int64_t nx, std::int64_t ny, std::int64_t nz) {
  return nx * nx + ny * ny + nz * nz;
}

constexpr std::int64_t unpayable = std::int64_t{1} << 62; // beyond any demon's energy

// Creutz's demon (M. Creutz, Phys. Rev. Lett. 50, 1411 (1983)) pays a step's cost when it keeps
// a positive energy. The demon's energy is the sweep's running quantity rather than the
// system's: the only chain from one trial to the next is then a subtraction, a compare and a
// select. 64-bit sums, so an energy near 2^31 cannot wrap into a wrong decision. Written for
// conditional moves rather than branches, which random trials would mispredict half the time.
// Returns whether the demon paid.
[[gnu::always_inline]] inline bool demonPays(std::int64_t cost, std::int64_t& demon) {
  const std::int64_t demonAfter = demon - cost;
  const bool paid = demonAfter > 0;
  demon = paid ? demonAfter : demon;
  return paid;
}

// A step of one quantum number n by s = ±1 stays when n + s remains at least 1 and the demon
// pays dE = (n + s)² - n² = 2ns + 1. Returns whether the step stayed.
bool demonStep(int& number, int step, std::int64_t& demon) {
  const int n = number;
  const std::int64_t dE = 2 * std::int64_t{n} * step + 1;
  // A step to 0 is priced beyond any demon's means (|dE| is far below 2^62).
  const std::int64_t cost = n + step < 1 ? unpayable : dE;
  const bool accepted = demonPays(cost, demon);
  number = accepted ? n + step : n;
  return accepted;
}

// `value` right-aligned in `width` characters, as std::setw writes it.
void appendField(std::string& out, std::int64_t value, int width) {
  char digits[24];
  const char* const end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  const int length = static_cast<int>(end - digits);
  if (length < width) {
    out.append(static_cast<std::size_t>(width - length), ' ');
  }
  out.append(digits, static_cast<std::size_t>(length));
}

// The row of the trajectory: five fields of rowFieldWidth characters and a newline.
constexpr int rowFieldWidth = 15;
constexpr int rowFields = 5;
constexpr std::size_t rowLength = rowFields * rowFieldWidth + 1;
// Values from 0 up to this fill their field without a sign or a sixteenth digit.
constexpr std::int64_t largestPlainField = 999'999'999'999'999;

// The decimal digits of 00 ... 99 in pairs.
constexpr std::array<char, 200> digitPairs = [] {
  std::array<char, 200> pairs{};
  for (std::size_t i = 0; i < 100; ++i) {
    pairs[2 * i] = static_cast<char>('0' + i / 10);
    pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
  }
  return pairs;
}();

// The digits of `value` (0 ... largestPlainField) written backwards from `end`, two at a time.
void writeDigitsBefore(char* end, std::uint64_t value) {
  while (value >= 100) {
    const std::size_t pair = 2 * static_cast<std::size_t>(value % 100);
    value /= 100;
    *--end = digitPairs[pair + 1];
    *--end = digitPairs[pair];
  }
  if (value >= 10) {
    const std::size_t pair = 2 * static_cast<std::size_t>(value);
    *--end = digitPairs[pair + 1];
    *--end = digitPairs[pair];
  } else {
    *--end = static_cast<char>('0' + value);
  }
}

// 3 · steps as the int that energySys is; steps is already a whole number.
int threeTimes(double steps) {
  const double energy = 3.0 * steps;
  if (!(energy >= INT_MIN && energy <= INT_MAX)) {
    std::ostringstream text;
    text << "the system energy 3 × " << std::setprecision(17) << steps
         << " does not fit a 32-bit int";
    throw velda::Exception(source, text.str());
  }
  return static_cast<int>(energy);
}

// Whether edge³ histogram cells can be addressed: Boost.MultiArray multiplies the extents in its
// signed index type and the allocator in bytes, and either product would wrap silently.
bool cubeFits(std::size_t edge) {
  const std::size_t limit =
      std::min(SIZE_MAX / sizeof(std::int64_t), static_cast<std::size_t>(PTRDIFF_MAX));
  return edge == 0 || (edge <= limit / edge && edge * edge <= limit / edge);
}

// The largest n with n² <= value, for value >= 0.
std::int64_t floorSqrt(std::int64_t value) {
  auto root = static_cast<std::int64_t>(std::sqrt(static_cast<double>(value)));
  while (root * root > value) {
    --root;
  }
  while ((root + 1) * (root + 1) <= value) {
    ++root;
  }
  return root;
}

// 1 + the largest quantum number particle 0 can take in a gas whose particles and demon hold
// `inPlay` together: the others keep at least 3 each and the demon 1, and particle 0's two other
// numbers 1 each.
std::int64_t extentReachableWith(std::int64_t particles, std::int64_t inPlay) {
  return floorSqrt(std::max<std::int64_t>(morvath::mostForParticle0(particles, inPlay) - 2, 0)) + 1;
}

// The most quantum numbers a gas's sweeps price: 128 MB of costs. A state beyond it puts far
// more energy in play than the int energies of a run hold.
constexpr std::int64_t mostPricedNumbers = std::int64_t{1} << 23;

} // namespace

MorvathSys::MorvathSys(int& particles, int& maxEnergy, int& totalEnergy)
    : numPart(particles), totEnergy(totalEnergy) {
  // The ground state: 3 units per particle, which FillPart lays out as (1, 1, 1) each. FillPart
  // refuses a particle count below 1, SetPositionHist a negative edge.
  SetEnergySys(particles);
  FillPart();
  SetPositionHist(maxEnergy);
}

std::uint64_t MorvathSys::memoryNeeded(int particles, int maxEnergy, int totEnergy) {
  const auto extent = static_cast<std::uint64_t>(
      std::min<std::int64_t>(std::max(maxEnergy, 0), extentReachableWith(particles, totEnergy)));
  // The extent stays below 2^16 (the root of an int), so its cube cannot wrap.
  const std::uint64_t cells = extent * extent * extent;
  return cells * sizeof(std::int64_t) +
         static_cast<std::uint64_t>(std::max(particles, 0)) * 3 * sizeof(int);
}

void MorvathSys::SetEnergySys(int& steps) { changeEnergySys(threeTimes(steps)); }

void MorvathSys::SetEnergySys(double& steps) { changeEnergySys(threeTimes(std::trunc(steps))); }

void MorvathSys::changeEnergySys(int energy) {
  energySys = energy; // the demon's energy changes with it
  stepCosts.clear();
}

void MorvathSys::SetPositionHist(int& edge) {
  if (edge < 0) {
    throw velda::Exception(source,
                           "the histogram edge must be 0 or more, not " + std::to_string(edge));
  }
  const auto stored = static_cast<std::int64_t>(stateHistogram.shape()[0]);
  // A gas without particles has nothing to bound the cells by.
  const std::int64_t reached = numPart < 1 ? edge : std::max(reachableExtent(), stored);
  resizeHistogram(std::min<std::int64_t>(edge, reached));
  histogramEdge = edge;
}

void MorvathSys::resizeHistogram(std::int64_t extent) {
  if (!cubeFits(static_cast<std::size_t>(extent))) {
    throw std::bad_alloc();
  }
  stateHistogram.resize(boost::extents[extent][extent][extent]);
}

boost::multi_array<std::int64_t, 3> MorvathSys::GetPositionHist() const {
  const std::int64_t edge = histogramEdge;
  const auto stored = static_cast<std::int64_t>(stateHistogram.shape()[0]);
  if (stored == edge) {
    return stateHistogram;
  }
  if (!cubeFits(static_cast<std::size_t>(edge))) {
    throw std::bad_alloc();
  }
  boost::multi_array<std::int64_t, 3> whole(boost::extents[edge][edge][edge]);
  for (std::int64_t i = 0; i < stored; ++i) {
    for (std::int64_t j = 0; j < stored; ++j) {
      for (std::int64_t k = 0; k < stored; ++k) {
        whole[i][j][k] = stateHistogram[i][j][k];
      }
    }
  }
  return whole;
}

// 1 + the largest quantum number particle 0 can take from now on; the energy in play is the
// larger of the total and the particles' (a demon in debt, set by hand), and particle 0 keeps
// any number it already has.
std::int64_t MorvathSys::reachableExtent() const {
  const std::int64_t inPlay = std::max<std::int64_t>(totEnergy, energySys);
  const int largest = max3(matrixParticles(0, 0), matrixParticles(0, 1), matrixParticles(0, 2));
  return std::max<std::int64_t>(extentReachableWith(numPart, inPlay), std::int64_t{largest} + 1);
}

// Only a gas whose energy or particles changed by hand gets here.
[[gnu::cold, gnu::noinline]] void MorvathSys::widenHistogram() {
  resizeHistogram(std::min<std::int64_t>(histogramEdge, reachableExtent()));
}

void MorvathSys::SetPositionHist(const boost::multi_array<std::int64_t, 3>& counts) {
  const auto* const extents = counts.shape();
  if (extents[1] != extents[0] || extents[2] != extents[0]) {
    // Sampling checks particle 0's numbers against one edge only.
    throw velda::Exception(source, "the histogram must be a cube");
  }
  const auto edge = static_cast<boost::multi_array_types::index>(extents[0]);
  stateHistogram.resize(boost::extents[edge][edge][edge]);
  stateHistogram = counts;
  histogramEdge = static_cast<int>(edge);
}

void MorvathSys::FillPart() {
  if (numPart < 1) {
    throw velda::Exception(source,
                           "the system needs at least 1 particle, not " + std::to_string(numPart));
  }
  if (energySys <= 0 || energySys % 3 != 0) {
    throw velda::Exception(source, "the particles are filled in steps of 3 energy units, so the "
                                   "system energy must be a positive multiple of 3, not " +
                                       std::to_string(energySys));
  }
  // The steps go round the particles in turn: each particle gets steps / numPart of them, and
  // the first steps % numPart one more.
  const int steps = energySys / 3;
  matrixParticles.resize(numPart, 3);
  // Sweeps read the numbers at random places; beyond a few megabytes each read would also miss
  // the address-translation caches on ordinary pages. Measured in alternating runs of one block:
  // 15% less wall time at 4 · 10^6 particles (48 MB of numbers, beyond the last-level cache), a
  // few percent at 10^6, within the noise there.
  morvath::adviseHugePages(matrixParticles.data(),
                           static_cast<std::size_t>(matrixParticles.size()) * sizeof(int));
  matrixParticles.setConstant(steps / numPart);
  matrixParticles.topRows(steps % numPart).array() += 1;
  stepCosts.clear();
}

morvath::EnergyMismatch::EnergyMismatch()
    : std::runtime_error("Error,  energy system  internal =! energy system  energy") {}

bool MorvathSys::totalEnergyTooLow() const { return !morvath::leavesDemonRoom(numPart, totEnergy); }

void MorvathSys::CheckEnergiesInt() const {
  const std::int64_t energy = sumEnergies();
  if (energy != energySys)
    throw morvath::EnergyMismatch();
  std::cout << "\tInitial System energy  : " << energy << std::endl;
}

void MorvathSys::CalcEnergy() const {
  std::cout << "\tSystem Energy          : " << sumEnergies() << std::endl;
}

void MorvathSys::sweep(int block, int equilibration, long seed) {
  // Drawn trials are placed in a matrix of numPart rows and applied without index checks.
  assert(matrixParticles.rows() == numPart);
  if (stepCosts.empty()) {
    priceSteps();
  }
  TrialStream& stream = trialStream.streamFor(numPart);
  stream.begin(static_cast<unsigned long>(seed));
  for (TrialSpan span = stream.next(); span.count > 0; span = stream.next()) {
    applyDrawnTrials(span);
  }
  sampleIfEquilibrated(block, equilibration);
}

void MorvathSys::applySweep(const std::vector<TrialChoice>& choices, int block, int equilibration) {
  for (const TrialChoice& choice : choices) {
    applyTrial(choice);
  }
  sampleIfEquilibrated(block, equilibration);
}

void MorvathSys::applyTrial(const TrialChoice& choice) {
  std::int64_t demon = std::int64_t{totEnergy} - energySys;
  acceptedMoves += static_cast<std::int64_t>(
      demonStep(matrixParticles(choice.particle, choice.number), choice.step, demon));
  energySys = static_cast<int>(totEnergy - demon); // below totEnergy, so it fits
  ++totMoves;
}

void MorvathSys::applyDrawnTrials(TrialSpan drawn) {
  // Beyond the caches the loads of the numbers dominate; they are known ahead, so they are
  // requested ahead. Within the caches the requests would only cost.
  constexpr std::size_t cachedNumbers = std::size_t{64} * 1024;
  if (static_cast<std::size_t>(matrixParticles.size()) > cachedNumbers) {
    applyTrialsFrom<true>(drawn);
  } else {
    applyTrialsFrom<false>(drawn);
  }
}

void MorvathSys::priceSteps() {
  // A sweep moves energy between the particles and the demon and keeps their sum, so no number
  // rises beyond its square root; nor beyond the largest already there, which only a demon in
  // debt (a state set by hand) leaves above it.
  const std::int64_t inPlay = sumEnergies() + (std::int64_t{totEnergy} - energySys);
  const std::int64_t top = std::max<std::int64_t>(floorSqrt(std::max<std::int64_t>(inPlay, 0)),
                                                  matrixParticles.maxCoeff());
  levelTop = std::max<std::int64_t>(inPlay, top * top * 3);
  if (top + 1 > mostPricedNumbers) {
    throw velda::Exception(source, "the sweeps price quantum numbers up to " +
                                       std::to_string(mostPricedNumbers - 1) + ", not " +
                                       std::to_string(top) + ": the gas holds too much energy");
  }
  // (n ± 1)² - n² = ±2n + 1; from 1 down and from top up beyond any demon's means.
  stepCosts.assign(static_cast<std::size_t>(2 * (top + 1)), unpayable);
  for (std::int64_t n = 2; n <= top; ++n) {
    stepCosts[static_cast<std::size_t>(2 * n)] = 1 - 2 * n;
  }
  for (std::int64_t n = 1; n < top; ++n) {
    stepCosts[static_cast<std::size_t>(2 * n + 1)] = 2 * n + 1;
  }
}

template <bool beyondCaches> void MorvathSys::applyTrialsFrom(TrialSpan drawn) {
  // Without Eigen's index checks, which cost more than the move itself: drawn trials lie inside
  // the matrix by construction (particle < numPart, number < 3).
  static_assert(!decltype(matrixParticles)::IsRowMajor,
                "a placed trial's index, particle + number · numPart (see placeTrial), addresses "
                "a matrix stored column by column");
  int* const numbers = matrixParticles.data();
  // A step's cost by one lookup, the steps to 0 and beyond the top priced beyond any demon:
  // fewer instructions a trial than working out 2ns + 1 and refusing a step to 0, and no number
  // leaves the table (see priceSteps).
  const std::int64_t* const costs = stepCosts.data();
  // A local: the stores to numbers might alias the members.
  std::int64_t demon = std::int64_t{totEnergy} - energySys;
  std::int64_t accepted = 0;
  int refusedMove = 0; // where a refused move's number goes beyond the caches, see below
  // Trials ahead: 64 measured a tenth faster than 32 at 10^6 particles. Unrolled by two, which
  // halves the loop's own instructions, a tenth of the move's.
  constexpr std::size_t ahead = 64;
#pragma GCC unroll 2
  for (std::size_t i = 0; i < drawn.count; ++i) {
    if (beyondCaches && i + ahead < drawn.count) {
      __builtin_prefetch(numbers + drawn.first[i + ahead].place);
    }
    int& number = numbers[drawn.first[i].place];
    // In 64 bits from the load on: the cost's index then needs no widening of its own.
    const std::int64_t n = number;
    int next = static_cast<int>(n) + drawn.first[i].step();
    std::int64_t cost = costs[2 * n + drawn.first[i].up];
    // Keeps the compiler from folding the cost into the demon's chain, the loop's only true
    // dependency, and from turning the selects below into branches, which random trials would
    // mispredict half the time.
    asm("" : "+r"(cost), "+r"(next));
    const bool payable = demonPays(cost, demon);
    if constexpr (beyondCaches) {
      // A refused move, most of them in a cold gas, writes nowhere in the matrix: a cache line
      // the sweep has only read leaves the caches without being written back. The address is
      // chosen without a branch, and kept from being turned into one. Measured at 10^6
      // particles, where nine moves in ten are refused: 8% less wall time (median of seven
      // alternating pairs). Within the caches it costs instead, a fifth more time a sweep at 10
      // particles: a small gas soon reloads a number it stored, and the load must wait for a
      // store whose address waits for the demon.
      int* target = payable ? &number : &refusedMove;
      asm("" : "+r"(target));
      *target = next;
    } else {
      number = payable ? next : static_cast<int>(n);
    }
    accepted += payable;
  }
  energySys = static_cast<int>(totEnergy - demon); // below totEnergy, so it fits
  acceptedMoves += accepted;
  totMoves += static_cast<std::int64_t>(drawn.count);
}

void MorvathSys::sampleIfEquilibrated(int block, int equilibration) {
  if (block <= equilibration) {
    return;
  }
  ++samplingOccasions; // every sampling occasion counts, also a state outside the histogram
  sampleLevels();
  const int largest = max3(matrixParticles(0, 0), matrixParticles(0, 1), matrixParticles(0, 2));
  if (largest < histogramEdge) {
    countState(largest);
  }
}

void MorvathSys::sampleLevels() {
  // A sweep keeps the demon at 1 or more; only a state set by hand leaves it in debt.
  const std::int64_t demon = std::int64_t{totEnergy} - energySys;
  if (demon >= 0) {
    demonCounts.add(demon, 1);
  }
  if (samplingOccasions % gasSampleStride == 0) {
    countGasLevels();
  }
}

void MorvathSys::countGasLevels() {
  // Counted afresh, rather than kept up to date move by move: at the benchmark's acceptance
  // (70%) nearly every particle changes its energy every sweep, and one pass over the three
  // columns of numbers measured cheaper than replaying the accepted moves (see
  // docs/performance.md). Without checks within the levels a vector holds, which every gas but
  // a hot one of few particles stays in: the energies stay below levelTop, below 2^20, so the
  // squares fit an int.
  if (stepCosts.empty() || levelTop >= morvath::LevelCounts::denseLevels) {
    for (int i = 0; i < numPart; ++i) {
      gasLevelSums.add(particleEnergy(i), 1);
    }
    return;
  }
  // The energies first, in a loop that vectorises, with their largest, which bounds the levels
  // that the block's counts must later list and clear.
  const int count = numPart; // a local, which the stores below cannot alias
  gasEnergies.resize(static_cast<std::size_t>(count));
  int* const energies = gasEnergies.data();
  const int* const nx = matrixParticles.data(); // column by column: nx, ny, nz
  const int* const ny = nx + count;
  const int* const nz = ny + count;
  int highest = 0;
  for (int i = 0; i < count; ++i) {
    energies[i] = nx[i] * nx[i] + ny[i] * ny[i] + nz[i] * nz[i];
    highest = std::max(highest, energies[i]);
  }
  std::int64_t* const sums = gasLevelSums.denseThrough(highest);
  for (int i = 0; i < count; ++i) {
    ++sums[energies[i]];
  }
}

MorvathSys::SampledLevels MorvathSys::takeSampledLevels() {
  SampledLevels taken{demonCounts.nonzero(), gasLevelSums.nonzero()};
  demonCounts.clear();
  gasLevelSums.clear();
  return taken;
}

namespace {

void appendLevelRows(std::string& rows, int block, const MorvathSys::LevelCountList& counts) {
  for (const auto& [energy, count] : counts) {
    appendField(rows, block, 10);
    appendField(rows, energy, 10);
    appendField(rows, count, 10);
    rows += '\n';
  }
}

} // namespace

void MorvathSys::appendSampledLevelRows(int block, std::string& demonRows, std::string& gasRows) {
  const SampledLevels levels = takeSampledLevels();
  appendLevelRows(demonRows, block, levels.demon);
  appendLevelRows(gasRows, block, levels.gas);
}

MorvathSys::State MorvathSys::currentState() const {
  State state;
  state.numbers.assign(matrixParticles.data(), matrixParticles.data() + matrixParticles.size());
  state.energySys = energySys;
  state.attemptedMoves = totMoves;
  state.acceptedMoves = acceptedMoves;
  state.samplingOccasions = samplingOccasions;
  const auto* const extents = stateHistogram.shape();
  for (int i = 0; i < static_cast<int>(extents[0]); ++i)
    for (int j = 0; j < static_cast<int>(extents[1]); ++j)
      for (int k = 0; k < static_cast<int>(extents[2]); ++k)
        if (stateHistogram[i][j][k] != 0)
          state.histogram.push_back({{i, j, k}, stateHistogram[i][j][k]});
  state.levels = {demonCounts.nonzero(), gasLevelSums.nonzero()};
  return state;
}

namespace {

void requireState(bool holds, const std::string& what) {
  if (!holds) {
    throw velda::Exception(source, "the saved state is not one of this gas: " + what);
  }
}

} // namespace

void MorvathSys::restoreState(const State& state) {
  requireState(state.numbers.size() == 3 * static_cast<std::size_t>(numPart),
               std::to_string(state.numbers.size() / 3) + " particles, not " +
                   std::to_string(numPart));
  requireState(std::all_of(state.numbers.begin(), state.numbers.end(),
                           [](int n) { return n >= 1 && n < mostPricedNumbers; }),
               "a quantum number outside 1 ... " + std::to_string(mostPricedNumbers - 1));
  requireState(state.energySys < totEnergy, "the demon holds nothing");
  requireState(state.attemptedMoves >= 0 && state.acceptedMoves >= 0 &&
                   state.acceptedMoves <= state.attemptedMoves && state.samplingOccasions >= 0,
               "negative counts of moves");
  const Eigen::Map<const Eigen::MatrixXi> numbers(state.numbers.data(), numPart, 3);
  requireState(numbers.cast<std::int64_t>().array().square().sum() == state.energySys,
               "the particles' energies do not add up");
  std::int64_t largest = 0;
  for (const HistogramCell& cell : state.histogram) {
    requireState(cell.count >= 1, "a histogram count below 1");
    for (const int n : cell.state) {
      requireState(n >= 1 && n < histogramEdge, "a histogram cell outside the edge");
      largest = std::max<std::int64_t>(largest, n);
    }
  }
  matrixParticles = numbers; // into the matrix's own memory, which keeps its page advice
  energySys = state.energySys;
  totMoves = state.attemptedMoves;
  acceptedMoves = state.acceptedMoves;
  samplingOccasions = state.samplingOccasions;
  stepCosts.clear();
  const auto stored = static_cast<std::int64_t>(stateHistogram.shape()[0]);
  resizeHistogram(std::max(stored, largest + 1));
  std::fill_n(stateHistogram.data(), stateHistogram.num_elements(), 0);
  for (const HistogramCell& cell : state.histogram)
    stateHistogram[cell.state[0]][cell.state[1]][cell.state[2]] = cell.count;
  demonCounts.clear();
  gasLevelSums.clear();
  for (const auto& [level, count] : state.levels.demon)
    demonCounts.add(level, count);
  for (const auto& [level, count] : state.levels.gas)
    gasLevelSums.add(level, count);
}

void MorvathSys::SamplePos() {
  countState(max3(matrixParticles(0, 0), matrixParticles(0, 1), matrixParticles(0, 2)));
}

void MorvathSys::countState(int largest) {
  if (static_cast<std::size_t>(largest) >= stateHistogram.shape()[0]) [[unlikely]] {
    widenHistogram();
  }
  ++stateHistogram[matrixParticles(0, 0)][matrixParticles(0, 1)][matrixParticles(0, 2)];
}

void MorvathSys::WriteEnergy(std::ostream& out, long& sweep) const {
  std::string row;
  appendEnergyRow(row, sweep);
  out << row << std::flush;
}

void MorvathSys::appendEnergyRow(std::string& rows, long sweep) const {
  // By hand rather than through a stream: a run writes a row per sweep. Nearly every row has
  // five fields of at most 15 digits and no sign: a row of spaces with the digits put in.
  const std::int64_t nx = matrixParticles(0, 0);
  const std::int64_t ny = matrixParticles(0, 1);
  const std::int64_t nz = matrixParticles(0, 2);
  const std::array<std::int64_t, rowFields> values = {sweep, stateEnergy(nx, ny, nz), nx, ny, nz};
  const bool plain = std::all_of(values.begin(), values.end(), [](std::int64_t value) {
    return value >= 0 && value <= largestPlainField;
  });
  if (!plain) {
    for (const std::int64_t value : values) {
      appendField(rows, value, rowFieldWidth);
    }
    rows += '\n';
    return;
  }
  const std::size_t start = rows.size();
  rows.resize(start + rowLength, ' ');
  char* const row = &rows[start];
  for (std::size_t f = 0; f < rowFields; ++f) {
    writeDigitsBefore(row + (f + 1) * rowFieldWidth, static_cast<std::uint64_t>(values[f]));
  }
  row[rowLength - 1] = '\n';
}

void MorvathSys::WriteEneDist(std::ostream& out) const {
  const auto* const extents = stateHistogram.shape();
  for (int i = 0; i < static_cast<int>(extents[0]); ++i) {
    for (int j = 0; j < static_cast<int>(extents[1]); ++j) {
      for (int k = 0; k < static_cast<int>(extents[2]); ++k) {
        const std::int64_t count = stateHistogram[i][j][k];
        if (count >= 1) {
          out << std::setw(10) << stateEnergy(i, j, k) << std::setw(10) << count << std::endl;
        }
      }
    }
  }
}

void MorvathSys::WriteFrame(std::ostream& out, int& frame) const {
  out << numPart << std::endl << "Frame " << frame << std::endl;
  for (int i = 0; i < numPart; ++i) {
    out << std::setw(10) << "atom" << i;
    writeNumbers(out, i, 10);
    out << std::endl;
  }
}

std::int64_t MorvathSys::particleEnergy(int particle) const {
  return stateEnergy(matrixParticles(particle, 0), matrixParticles(particle, 1),
                     matrixParticles(particle, 2));
}

std::int64_t MorvathSys::sumEnergies() const {
  std::int64_t sum = 0;
  for (int i = 0; i < numPart; ++i) {
    sum += particleEnergy(i);
  }
  return sum;
}

void MorvathSys::writeNumbers(std::ostream& out, int particle, int width) const {
  for (int d = 0; d < 3; ++d) {
    out << std::setw(width) << matrixParticles(particle, d);
  }
}
