/*
 * Turns a generator's name into the GeneratorType a gas is handed, looking it up in GSL's own
 * table of types unless it is philox.
 */
#include "GeneratorChoice.h"

#include "AcceptedGenerators.h"
#include "GslTypes.h"
#include "TrialDraws.h"

#include <gsl/gsl_rng.h>

#include <stdexcept>

namespace morvath {
namespace {

// GSL's type of this name; null when GSL knows none.
const gsl_rng_type* gslTypeNamed(const std::string& name) {
  // GSL's table ends with a null pointer, which stops the search.
  for (const gsl_rng_type** type = gsl_rng_types_setup(); *type != nullptr; ++type)
    if (name == (*type)->name)
      return *type;
  return nullptr;
}

} // namespace

bool isGslGeneratorType(const std::string& name) { return gslTypeNamed(name) != nullptr; }

GeneratorType generatorNamed(const std::string& name, std::uint64_t philoxKey) {
  // Tested before the lookup, which covers GSL's types only; the key is unused for those.
  if (name == philoxName)
    return philoxGenerator(philoxKey);
  const gsl_rng_type* const type = gslTypeNamed(name);
  if (type == nullptr)
    throw std::invalid_argument("no generator named \"" + name + "\"");
  return generatorType(type);
}

// Reads the environment now, whereas a default GeneratorType leaves that to the first sweep.
GeneratorType generatorFromEnvironment() { return generatorType(generatorTypeFromEnvironment()); }

std::string defaultGeneratorTypeName() { return gsl_rng_mt19937->name; }

} // namespace morvath
