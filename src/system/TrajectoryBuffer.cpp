#include "TrajectoryBuffer.h"

#include "HeldSignals.h"
#include "MorvathSys.h"

#include <ostream>

void TrajectoryBuffer::add(const MorvathSys& gas, long sweep) { gas.AppendEnergyRow(rows, sweep); }

void TrajectoryBuffer::write() {
  {
    // A signal that ends the process could otherwise stop a large write between two rows.
    const HeldSignals held;
    file.write(rows.data(), static_cast<std::streamsize>(rows.size()));
    file.flush();
  }
  rows.clear();
}
