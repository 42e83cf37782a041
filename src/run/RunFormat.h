#pragma once

#include <string>

namespace morvath {

// A block of a run: @cycles counts them, @equilibration names the last one not sampled.
inline constexpr int sweepsPerBlock = 1000;

// A result file of a run: its name in the run's folder and the two lines above its rows.
struct ResultFileFormat {
  const char* name;
  const char* title;   // line 1
  const char* columns; // line 2, the names of the columns
};

// One row per sweep: sweep, energy, nx, ny, nz of particle 0.
inline constexpr ResultFileFormat trajectoryFormat{
    "et.dat", "#Energy trajectory for ideal quantum gas",
    "#           Cycle         Energy            X              Y              Z"};
// One row per occupied state of particle 0 after equilibration: energy, count.
inline constexpr ResultFileFormat distributionFormat{
    "energy_distribution.dat", "#Energy distribution for ideal quantum gas", "#Energy       Count"};

// The two header lines as a run writes them, each ending in a newline.
inline std::string headerLines(const ResultFileFormat& file) {
  return std::string(file.title) + "\n" + file.columns + "\n";
}

} // namespace morvath
