"""The study's copy of what a total energy allows (workflow/scripts/study_file.py) against
src/common/EnergyBounds.h, through energy_bounds_table, on the totals at and around the ground
state and near the 32-bit limit of a run's words.
    check_energy_bounds.py SOURCE_DIR ENERGY_BOUNDS_TABLE"""

import subprocess
import sys
import unittest
from pathlib import Path

SOURCE = Path(sys.argv.pop(1))
TABLE = Path(sys.argv.pop(1)).resolve()
sys.path.insert(0, str(SOURCE / "workflow" / "scripts"))
import study_file  # noqa: E402

INT_MAX = 2**31 - 1
# (particles, TotEnergy): below, at and just above the ground state, well above it, and where
# 3N or the total nears or passes the int range.
CASES = [(particles, particles * 3 + offset) for particles in (1, 2, 7, 1000)
         for offset in (-1, 0, 1, 2, 100)]
CASES += [(1, INT_MAX), (INT_MAX // 3, INT_MAX), (INT_MAX // 3 + 1, INT_MAX), (INT_MAX, INT_MAX)]


class EnergyBounds(unittest.TestCase):
    def test_the_study_allows_what_morvath_allows(self):
        pairs = "".join(f"{particles} {total}\n" for particles, total in CASES)
        lines = subprocess.run([str(TABLE)], input=pairs, capture_output=True, text=True,
                               check=True).stdout.splitlines()
        self.assertEqual(len(lines), len(CASES))
        for (particles, total), line in zip(CASES, lines):
            with self.subTest(particles=particles, total=total):
                self.assertEqual([int(word) for word in line.split()], [
                    particles, total, study_file.ground_state_energy(particles),
                    int(study_file.leaves_demon_room(particles, total)),
                    study_file.most_for_particle0(particles, total)])


if __name__ == "__main__":
    unittest.main()
