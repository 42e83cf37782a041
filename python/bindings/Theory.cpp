// The theory the analysis compares a run with, as functions over numpy arrays: the same C++ code
// morvath-analyse calls. The Python layer (morvath/theory.py) checks the types and broadcasts;
// here every argument arrives as a flat array of one type.
#include "Bindings.h"

#include "ExactLaw.h"
#include "LargeN.h"
#include "LevelAnalysis.h"
#include "RunParameters.h"
#include "StateCounts.h"

#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace morvath::python {
namespace {

using Integers = py::array_t<std::int64_t, py::array::c_style | py::array::forcecast>;
using Reals = py::array_t<double, py::array::c_style | py::array::forcecast>;

// Narrows a 64-bit value to the int the analysis library takes, or raises ValueError naming the
// argument. Both limits are accepted: 2147483647 passes, while 2147483648 is refused instead of
// wrapping to a negative number.
int asInt(std::int64_t value, const char* name) {
  if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
    throw py::value_error(std::string(name) + " " + std::to_string(value) +
                          " is beyond the whole numbers a run takes (32 bits)");
  return static_cast<int>(value);
}

// f(particles, totEnergy) for each pair of the two arrays, which have one length; the work
// runs without the interpreter's lock, since an exact law may take a second.
template <class Law>
py::array_t<double> overRuns(const Integers& particles, const Integers& totEnergy, Law law) {
  const std::size_t count = static_cast<std::size_t>(particles.size());
  if (static_cast<std::size_t>(totEnergy.size()) != count)
    throw py::value_error("particles and tot_energy differ in length");
  // The pairs are copied and narrowed while the lock is held, so a value beyond 32 bits is refused
  // before any law is computed and the unlocked loop reads no Python object. Indexing data()
  // directly relies on c_style, which makes pybind11 hand over a contiguous copy of a strided
  // array.
  std::vector<std::pair<int, int>> runs(count);
  for (std::size_t i = 0; i < count; ++i)
    runs[i] = {asInt(particles.data()[i], "particles"), asInt(totEnergy.data()[i], "tot_energy")};
  py::array_t<double> values(static_cast<py::ssize_t>(count));
  // Taken before the lock is released: the loop then writes through a plain pointer and makes no
  // call into Python.
  double* const out = values.mutable_data();
  {
    const py::gil_scoped_release unlocked;
    // One pair the law refuses fails the whole call with ValueError; no partly filled array is
    // returned.
    raisedAs<py::value_error>([&] {
      for (std::size_t i = 0; i < count; ++i)
        out[i] = law(runs[i].first, runs[i].second);
    });
  }
  return values;
}

// The law is a template argument, not a parameter, so each instance is an ordinary function of one
// array that module.def can take as it stands.
template <double (*Law)(double)> py::array_t<double> atTemperatures(const Reals& temperature) {
  const auto count = temperature.size();
  py::array_t<double> values(count);
  for (py::ssize_t i = 0; i < count; ++i) {
    const double t = temperature.data()[i];
    // Written as a negated range so that NaN is refused too: every comparison with NaN is false.
    // Zero, negative values and infinity fail it as well.
    if (!(t > 0.0 && t < std::numeric_limits<double>::infinity()))
      throw py::value_error("a temperature must be positive and finite, not " +
                            py::str(py::float_(t)).cast<std::string>());
    values.mutable_data()[i] = Law(t);
  }
  return values;
}

constexpr double notComputed = std::numeric_limits<double>::quiet_NaN();

// The exact law of particle 0, or NaN above the totals computed exactly, where the analysis's
// summary has null.
double exactParticleEnergy(int particles, int totEnergy) {
  const analysis::StateLaw law = analysis::particleStateLaw(particles, totEnergy);
  return law.isExact() ? law.meanEnergy() : notComputed;
}

// Energy is conserved, so the demon holds on average what the particles do not: with 10 particles,
// a total of 40 and a mean of 3.5 per particle, 40 - 35 = 5.
double exactDemonEnergy(int particles, int totEnergy) {
  const analysis::StateLaw law = analysis::particleStateLaw(particles, totEnergy);
  return law.isExact() ? totEnergy - particles * law.meanEnergy() : notComputed;
}

double exactAcceptance(int particles, int totEnergy) {
  analysis::particleStateLaw(particles, totEnergy, 0); // the same refusal of an empty demon
  // The comparison comes first, so exactAcceptanceRatio is never called for a total above the
  // limit.
  return totEnergy > analysis::largestExactTotal
             ? notComputed
             : analysis::exactAcceptanceRatio(particles, totEnergy);
}

// The demon thermometer: the T of e^{-d/T} on d >= 1 whose mean is the given one; NaN for a
// mean of 1 or less, where none has it.
py::array_t<double> demonTemperature(const Reals& mean) {
  py::array_t<double> values(mean.size());
  for (py::ssize_t i = 0; i < mean.size(); ++i)
    values.mutable_data()[i] = analysis::fitDemonTemperature(mean.data()[i]).value_or(notComputed);
  return values;
}

// Builds one table of counts up to the highest energy asked for, then looks each energy up in it.
// Energies 3, 0, 3 need one table up to 3 and give entries 3, 0, 3 in the caller's order,
// duplicates included.
py::array_t<std::int64_t> degeneracy(const Integers& energy, std::int64_t edge) {
  const auto count = energy.size();
  const std::int64_t* const values = energy.data();
  // An empty array has no element to dereference, so 0 stands for both extremes and the result is
  // an empty array.
  const std::int64_t highest = count == 0 ? 0 : *std::max_element(values, values + count);
  const std::int64_t lowest = count == 0 ? 0 : *std::min_element(values, values + count);
  // The energies become unsigned indices below, where a negative one would turn into a huge
  // offset.
  if (lowest < 0)
    throw py::value_error("an energy must be at least 0, not " + std::to_string(lowest));
  const int top = asInt(highest, "energy");
  std::vector<std::int64_t> states;
  {
    const py::gil_scoped_release unlocked;
    states = analysis::stateCounts(top, asInt(edge, "edge"));
  }
  py::array_t<std::int64_t> counts(count);
  for (py::ssize_t i = 0; i < count; ++i)
    counts.mutable_data()[i] = states[static_cast<std::size_t>(values[i])];
  return counts;
}

// Given no owner for the memory, pybind11 copies the values, so the vector may be a caller's
// local.
py::array_t<double> asArray(const std::vector<double>& values) {
  return py::array_t<double>(static_cast<py::ssize_t>(values.size()), values.data());
}

// A law by energy, 0 up to its top, and whether it is the exact one.
py::tuple lawByEnergy(const std::vector<double>& probability, bool exact) {
  return py::make_tuple(asArray(probability), exact);
}

// The translated error is a plain C++ exception, so it can be thrown while the lock is released;
// the lock is held again by the time pybind11 turns it into a ValueError.
analysis::StateLaw particleLaw(int particles, int totEnergy) {
  const py::gil_scoped_release unlocked;
  return raisedAs<py::value_error>(
      [&] { return analysis::particleStateLaw(particles, totEnergy); });
}

py::tuple stateLaw(int particles, int totEnergy) {
  const analysis::StateLaw law = particleLaw(particles, totEnergy);
  // Both ends count: a highest energy of 30 needs 31 entries, and the index is the energy itself.
  std::vector<double> probability(static_cast<std::size_t>(law.highestEnergy()) + 1);
  for (std::size_t e = 0; e < probability.size(); ++e)
    probability[e] = law.probability(static_cast<int>(e));
  return lawByEnergy(probability, law.isExact());
}

py::tuple demonLaw(int particles, int totEnergy) {
  const analysis::StateLaw law = particleLaw(particles, totEnergy);
  // Only these two parameters are set; the others keep their defaults.
  RunParameters run;
  run.particles = particles;
  run.totEnergy = totEnergy;
  // The lambda limits the unlocked stretch to the computation, since lawByEnergy creates Python
  // objects and needs the lock.
  const analysis::LevelLaw demon = [&] {
    const py::gil_scoped_release unlocked;
    return analysis::demonLaw(run, law);
  }();
  return lawByEnergy(demon.probability, demon.exact);
}

py::tuple occupationLaw(int particles, int totEnergy) {
  const analysis::StateLaw law = particleLaw(particles, totEnergy);
  const analysis::LevelLaw gas = raisedAs<py::value_error>([&] {
    const py::gil_scoped_release unlocked;
    return analysis::occupationLaw(law);
  });
  return lawByEnergy(gas.probability, gas.exact);
}

} // namespace

// Integers and Reals force a cast on what they receive, so a fractional count would lose its
// fraction before any check here; callers must have settled the types already.
void addTheory(py::module_& module) {
  module.attr("LARGEST_EXACT_TOTAL") = analysis::largestExactTotal;
  module.def("implied_temperature", [](const Integers& particles, const Integers& totEnergy) {
    return overRuns(particles, totEnergy, analysis::impliedTemperature);
  });
  module.def("exact_particle_energy", [](const Integers& particles, const Integers& totEnergy) {
    return overRuns(particles, totEnergy, exactParticleEnergy);
  });
  module.def("exact_demon_energy", [](const Integers& particles, const Integers& totEnergy) {
    return overRuns(particles, totEnergy, exactDemonEnergy);
  });
  module.def("exact_acceptance", [](const Integers& particles, const Integers& totEnergy) {
    return overRuns(particles, totEnergy, exactAcceptance);
  });
  module.def("particle_energy", atTemperatures<analysis::meanParticleEnergy>);
  module.def("particle_energy_variance", atTemperatures<analysis::particleEnergyVariance>);
  module.def("demon_energy", atTemperatures<analysis::meanDemonEnergy>);
  module.def("acceptance", atTemperatures<analysis::acceptanceRatio>);
  module.def("demon_temperature", demonTemperature);
  module.def("degeneracy", degeneracy);
  module.def("state_law", stateLaw);
  module.def("demon_law", demonLaw);
  module.def("occupation_law", occupationLaw);
}

} // namespace morvath::python
