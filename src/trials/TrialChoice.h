// One trial move's random choices, and how uniforms become them.
#pragma once

#include <cstdint>

namespace morvath {

// The random choices of one trial move of the demon sweep. They depend only on the generator,
// never on the state of the gas, so a sweep's choices can be drawn apart from applying them.
struct TrialChoice {
  int particle; // k, 0 ... numPart - 1
  int number;   // d: 0 (nx), 1 (ny) or 2 (nz)
  int step;     // s: +1 or -1
};

// Turns three uniforms in [0, 1) into a trial: k = trunc(u1 · numPart), d = trunc(u2 · 3),
// s = +1 when u3 < 0.5, else -1 (so u3 = 0.5 steps down). Inline: it runs once per trial.
inline TrialChoice chooseTrial(double u1, double u2, double u3, int numPart) {
  // Truncation toward zero of a product below numPart (u1 < 1) keeps k inside the particles.
  return {static_cast<int>(u1 * static_cast<double>(numPart)), static_cast<int>(u2 * 3.0),
          u3 < 0.5 ? +1 : -1};
}

// A trial as a sweep applies it: where the quantum number lies in the numPart × 3 matrix of the
// particles, stored column by column (particle + number · numPart), and the step's direction,
// which indexes the sweep's table of costs directly.
struct PlacedTrial {
  std::int32_t place;
  std::int32_t up; // 1 for the step s = +1, 0 for s = -1

  int step() const { return 2 * up - 1; }
};

// 3 · numPart fits an int (the system energy 3 · numPart does), so every place does.
inline PlacedTrial placeTrial(const TrialChoice& choice, int numPart) {
  return {choice.particle + choice.number * numPart, choice.step > 0 ? 1 : 0};
}

} // namespace morvath
