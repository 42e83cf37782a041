"""morvath.theory against the figures morvath-analyse writes into summary.json for real runs, and
against counting by hand where the law is simple enough to enumerate."""

from __future__ import annotations

import itertools

import numpy as np
import pytest

import morvath
from morvath import theory
from conftest import analyse, simulate

# (N, TotEnergy): one particle, a few, the README's run.
RUNS = [(1, 10), (5, 40), (100, 2000)]


@pytest.fixture(scope="module")
def summaries(tmp_path_factory: pytest.TempPathFactory) -> dict[tuple[int, int], dict]:
    found = {}
    for particles, tot_energy in RUNS:
        folder = tmp_path_factory.mktemp(f"N{particles}")
        simulate(folder, particles=particles, tot_energy=tot_energy, cycles=3, max_energy=10,
                 equilibration=0, seed=3)
        analyse(folder)
        found[(particles, tot_energy)] = morvath.load_run(folder).summary
    return found


def test_the_theory_is_the_analysers(summaries: dict[tuple[int, int], dict]) -> None:
    particles = np.array([n for n, _ in RUNS])
    tot_energy = np.array([e for _, e in RUNS])
    temperature = theory.implied_temperature(particles, tot_energy)
    computed = {
        ("temperature", "implied"): temperature,
        ("particle0_energy", "theory"): theory.exact_particle_energy(particles, tot_energy),
        ("particle0_energy", "large_n"): theory.particle_energy(temperature),
        ("demon_energy", "exact"): theory.exact_demon_energy(particles, tot_energy),
        ("demon_energy", "large_n"): theory.demon_energy(temperature),
        ("acceptance", "exact"): theory.exact_acceptance(particles, tot_energy),
        ("acceptance", "large_n"): theory.acceptance(temperature),
        ("temperature", "demon_fit_reference"):
            theory.demon_temperature(theory.exact_demon_energy(particles, tot_energy)),
    }
    for (group, figure), values in computed.items():
        written = [summaries[run][group][figure] for run in RUNS]
        # The demon's law is summed apart from particle 0's: the same mean to round-off.
        assert values == pytest.approx(written, rel=1e-9), f"{group}.{figure}"


def test_degeneracy_counts_the_states_of_each_energy() -> None:
    top = 200
    counted = np.zeros(top + 1, dtype=np.int64)
    inside = np.zeros(top + 1, dtype=np.int64)
    for state in itertools.product(range(1, 15), repeat=3):
        energy = sum(n * n for n in state)
        if energy <= top:
            counted[energy] += 1
            inside[energy] += max(state) < 6
    energies = np.arange(top + 1)
    assert np.array_equal(theory.degeneracy(energies), counted)
    assert np.array_equal(theory.degeneracy(energies, edge=6), inside)
    assert theory.degeneracy(np.array([[3, 6], [9, 14]])).tolist() == [[1, 3], [3, 6]]


@pytest.mark.parametrize("particles, tot_energy", RUNS)
def test_the_laws_by_energy_are_normalised_and_hold_the_mean(particles: int,
                                                             tot_energy: int) -> None:
    one_state = theory.state_law(particles, tot_energy)
    energies = np.arange(len(one_state))
    per_energy = theory.degeneracy(energies) * one_state
    assert per_energy.sum() == pytest.approx(1.0, rel=1e-9)
    mean = (energies * per_energy).sum()
    assert mean == pytest.approx(theory.exact_particle_energy(particles, tot_energy), rel=1e-9)
    assert np.allclose(theory.occupation_law(particles, tot_energy), per_energy, rtol=1e-12)
    demon = theory.demon_law(particles, tot_energy)
    assert demon[0] == 0 and demon.sum() == pytest.approx(1.0, rel=1e-9)
    assert (np.arange(len(demon)) * demon).sum() == pytest.approx(
        theory.exact_demon_energy(particles, tot_energy), rel=1e-9)


def test_one_particle_by_hand() -> None:
    # N = 1, TotEnergy 10: states of energy 3, 6 and 9 (1, 3 and 3 of them), the demon holding
    # 7, 4 or 1, every joint state equally likely.
    assert theory.state_law(1, 10)[[3, 6, 9]] == pytest.approx([1 / 7, 1 / 7, 1 / 7])
    assert theory.exact_particle_energy(1, 10) == pytest.approx((3 + 18 + 27) / 7)


def test_shapes_broadcast_and_the_exact_laws_end_where_the_analysers_do() -> None:
    grid = theory.implied_temperature(np.array([[10], [20]]), np.array([100, 200, 400]))
    assert grid.shape == (2, 3) and np.all(np.diff(grid, axis=1) > 0)
    assert np.ndim(theory.implied_temperature(10, 100)) == 0
    beyond = theory.LARGEST_EXACT_TOTAL + 1
    assert np.isnan(theory.exact_particle_energy(10, beyond))
    assert theory.particle_energy(np.array([1.0, 2.0])).shape == (2,)


@pytest.mark.parametrize("call, error, message", [
    (lambda: theory.exact_particle_energy(5, [40, 15]), ValueError,
     "Analysis: TotEnergy 15 leaves the demon nothing above the ground state of 5 particles"),
    (lambda: theory.implied_temperature(5, 2.5), TypeError, "tot_energy must be whole numbers"),
    (lambda: theory.particle_energy([1.0, -1.0]), ValueError,
     "a temperature must be positive and finite, not -1.0"),
    (lambda: theory.implied_temperature(2 ** 40, 10), ValueError,
     "particles 1099511627776 is beyond the whole numbers a run takes"),
])
def test_bad_arguments_raise_with_one_line(call, error: type, message: str) -> None:
    with pytest.raises(error) as raised:
        call()
    assert str(raised.value) == message or message in str(raised.value)
    assert "\n" not in str(raised.value)
