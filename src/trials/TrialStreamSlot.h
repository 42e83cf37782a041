// The generator a gas draws from, and the stream it holds for it.
#pragma once

#include <cstdint>
#include <memory>

namespace morvath {

class TrialStream;

// The generator a gas draws its trials from. A GSL type is a const gsl_rng_type*, held without
// its type because GSL declares that type without a name this header could declare; so the
// gas's users need not see GSL's header: they choose a generator by name (GeneratorChoice.h).
// Inside the library generatorType and gslType (TrialDraws.h) convert.
// Philox4x32-10 (Philox.h) is keyed by the run's seed: a gas's sweeps then hand over their
// sweep numbers 1, 2, ... where GSL's types take consecutive seeds.
struct GeneratorType {
  const void* gsl = nullptr; // none, nor Philox: the type GSL's environment names, read at the
                             // first sweep
  bool philox = false;
  std::uint64_t key = 0; // Philox's key

  bool operator==(const GeneratorType& other) const {
    return gsl == other.gsl && philox == other.philox && key == other.key;
  }
  bool operator!=(const GeneratorType& other) const { return !(*this == other); }
};

inline GeneratorType philoxGenerator(std::uint64_t key) { return {nullptr, true, key}; }

// Holds a gas's stream of trials (TrialStream.h). The stream is machinery, not state: a copied
// gas starts without one and makes its own at its next sweep, so that no two gases share a
// worker thread. The generator type is state and is copied.
class TrialStreamSlot {
public:
  TrialStreamSlot();
  TrialStreamSlot(const TrialStreamSlot& other);
  TrialStreamSlot(TrialStreamSlot&& other) noexcept;
  TrialStreamSlot& operator=(const TrialStreamSlot& other);
  TrialStreamSlot& operator=(TrialStreamSlot&& other) noexcept;
  ~TrialStreamSlot();

  // The generator of the streams made from now on.
  void use(GeneratorType generator);
  // The stream for numPart particles, made when there is none yet or the particle count has
  // changed. Inline: a small gas's sweep asks for it every few dozen trials.
  TrialStream& streamFor(int numPart) {
    return stream && streamParticles == numPart ? *stream : newStream(numPart);
  }

private:
  TrialStream& newStream(int numPart);

  GeneratorType type;
  std::unique_ptr<TrialStream> stream;
  int streamParticles = 0; // the stream's particle count
};

} // namespace morvath
