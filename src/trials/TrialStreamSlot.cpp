/*
 * Drops the held stream when the generator changes or is copied over, so that the next streamFor
 * makes one of the current type.
 */
#include "TrialStreamSlot.h"

#include "GeneratorChoice.h"
#include "TrialStream.h"

namespace morvath {

TrialStreamSlot::TrialStreamSlot() = default;
TrialStreamSlot::TrialStreamSlot(const TrialStreamSlot& other) : type(other.type) {}
TrialStreamSlot::TrialStreamSlot(TrialStreamSlot&&) noexcept = default;
TrialStreamSlot& TrialStreamSlot::operator=(TrialStreamSlot&&) noexcept = default;
TrialStreamSlot::~TrialStreamSlot() = default;

TrialStreamSlot& TrialStreamSlot::operator=(const TrialStreamSlot& other) {
  type = other.type;
  stream.reset();
  return *this;
}

void TrialStreamSlot::use(GeneratorType generator) {
  // Another Philox key also compares unequal and drops the stream.
  if (generator != type) {
    stream.reset();
  }
  type = generator;
}

TrialStream& TrialStreamSlot::newStream(int numPart) {
  // The environment's choice is not stored in type, so each new stream asks again.
  const bool chosen = type.gsl != nullptr || type.philox;
  stream = std::make_unique<TrialStream>(chosen ? type : generatorFromEnvironment(), numPart);
  streamParticles = numPart;
  return *stream;
}

} // namespace morvath
