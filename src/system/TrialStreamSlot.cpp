/*
 * Creates a gas's trial stream when it is first asked for and keeps it until the type, the
 * particle count or a copy assignment makes it stale.
 */
#include "TrialStreamSlot.h"

#include "TrialDraws.h"
#include "TrialStream.h"

namespace morvath {

TrialStreamSlot::TrialStreamSlot() = default;
TrialStreamSlot::TrialStreamSlot(const TrialStreamSlot& other) : type(other.type) {}
TrialStreamSlot::TrialStreamSlot(TrialStreamSlot&&) noexcept = default;
TrialStreamSlot& TrialStreamSlot::operator=(TrialStreamSlot&&) noexcept = default;
TrialStreamSlot::~TrialStreamSlot() = default;

TrialStreamSlot& TrialStreamSlot::operator=(const TrialStreamSlot& other) {
  type = other.type;
  // Dropped even when the types match; streamFor then makes a new one.
  stream.reset();
  return *this;
}

void TrialStreamSlot::use(GeneratorType generator) {
  if (generator.gsl != type.gsl) {
    stream.reset();
  }
  type = generator;
}

TrialStream& TrialStreamSlot::streamFor(int numPart) {
  if (!stream || stream->particles() != numPart) {
    const gsl_rng_type* const gsl =
        type.gsl != nullptr ? gslType(type) : generatorTypeFromEnvironment();
    // The environment's type is not stored in `type`, so each new stream reads it again.
    stream = std::make_unique<TrialStream>(gsl, numPart);
  }
  return *stream;
}

} // namespace morvath
