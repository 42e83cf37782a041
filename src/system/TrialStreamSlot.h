#pragma once

#include <memory>

namespace morvath {

class TrialStream;

// The GSL generator type a gas draws its trials from: a const gsl_rng_type*, held without its
// type because GSL declares that type without a name this header could declare; so the gas's
// users need not see GSL's header. generatorType and gslType (TrialDraws.h) convert.
struct GeneratorType {
  const void* gsl = nullptr; // none: the type GSL's environment names, read at the first sweep
};

// Holds a gas's stream of trials (TrialStream.h). The stream is machinery, not state: a copied
// gas starts without one and makes its own at its next sweep, so that no two gases share a
// worker thread. The generator type is state and is copied.
class TrialStreamSlot {
public:
  TrialStreamSlot();
  TrialStreamSlot(const TrialStreamSlot& other);
  TrialStreamSlot(TrialStreamSlot&&) noexcept;
  TrialStreamSlot& operator=(const TrialStreamSlot& other);
  TrialStreamSlot& operator=(TrialStreamSlot&&) noexcept;
  ~TrialStreamSlot();

  // The type of the streams made from now on.
  void use(GeneratorType type);
  // The stream for numPart particles, made when there is none yet or the particle count has
  // changed.
  TrialStream& streamFor(int numPart);

private:
  GeneratorType type;
  std::unique_ptr<TrialStream> stream;
};

} // namespace morvath
