"""The theory morvath-analyse compares a run with, as functions over numpy arrays, computed by
the analyser's own C++ code.

Energies are in units of the level spacing ε (a particle's levels are ε (nx² + ny² + nz²)),
temperatures in ε / k_B. Functions of a run take `particles` (N) and `tot_energy` (TotEnergy,
gas plus demon), whole numbers or arrays of them, broadcast against each other; functions of a
temperature take any array of positive temperatures. A scalar argument gives a scalar (a numpy
float), an array an array of the broadcast shape.

The exact finite-N laws are computed up to TotEnergy = LARGEST_EXACT_TOTAL (65536), as by the
analyser; above it the exact_ functions give NaN (null in summary.json), and the laws by energy
(state_law, demon_law, occupation_law) give the large-N form at the implied temperature, the
law the analyser then compares with.
"""

from __future__ import annotations

from typing import Any, Callable, Optional

import numpy as np
import numpy.typing as npt

from . import _core
from .runs import whole_number

LARGEST_EXACT_TOTAL: int = _core.LARGEST_EXACT_TOTAL

ArrayLike = npt.ArrayLike


def whole_numbers(values: ArrayLike, name: str) -> np.ndarray:
    array = np.asarray(values)
    if array.dtype.kind not in "iu":
        raise TypeError(f"{name} must be whole numbers, not {array.dtype}")
    return array.astype(np.int64, copy=False)


def shaped(values: np.ndarray, shape: tuple[int, ...]) -> Any:
    result = values.reshape(shape)
    return result[()] if shape == () else result


def over_runs(function: Callable[[np.ndarray, np.ndarray], np.ndarray], particles: ArrayLike,
              tot_energy: ArrayLike) -> Any:
    n, e = np.broadcast_arrays(whole_numbers(particles, "particles"),
                               whole_numbers(tot_energy, "tot_energy"))
    return shaped(function(np.ravel(n), np.ravel(e)), n.shape)


def elementwise(function: Callable[[np.ndarray], np.ndarray], temperature: ArrayLike) -> Any:
    t = np.asarray(temperature, dtype=np.float64)
    return shaped(function(np.ravel(t)), t.shape)


def implied_temperature(particles: ArrayLike, tot_energy: ArrayLike) -> Any:
    """The temperature T at which N particles and the demon hold TotEnergy on average in the
    canonical (large-N) laws: N <e>(T) + <d>(T) = TotEnergy ("Temperature implied by TotEnergy
    and N" in the analyser's report, temperature.implied in summary.json)."""
    return over_runs(_core.implied_temperature, particles, tot_energy)


def exact_particle_energy(particles: ArrayLike, tot_energy: ArrayLike) -> Any:
    """Particle 0's mean energy under the exact finite-N law (particle0_energy.theory); NaN above
    LARGEST_EXACT_TOTAL."""
    return over_runs(_core.exact_particle_energy, particles, tot_energy)


def exact_demon_energy(particles: ArrayLike, tot_energy: ArrayLike) -> Any:
    """The demon's mean energy under the exact law, TotEnergy - N <e> (demon_energy.exact); NaN
    above LARGEST_EXACT_TOTAL."""
    return over_runs(_core.exact_demon_energy, particles, tot_energy)


def exact_acceptance(particles: ArrayLike, tot_energy: ArrayLike) -> Any:
    """The exact share of accepted trial moves (acceptance.exact); NaN above
    LARGEST_EXACT_TOTAL."""
    return over_runs(_core.exact_acceptance, particles, tot_energy)


def particle_energy(temperature: ArrayLike) -> Any:
    """A particle's mean energy in the large-N (canonical) law, 3 <n²>(T)."""
    return elementwise(_core.particle_energy, temperature)


def particle_energy_variance(temperature: ArrayLike) -> Any:
    """The variance of a particle's energy in the large-N law, 3 var(n²)."""
    return elementwise(_core.particle_energy_variance, temperature)


def demon_energy(temperature: ArrayLike) -> Any:
    """The demon's mean energy in the large-N law, 1 / (1 - e^(-1/T))."""
    return elementwise(_core.demon_energy, temperature)


def acceptance(temperature: ArrayLike) -> Any:
    """The share of accepted trial moves in the large-N law, 1 - e^(-1/T) / z(T) with
    z(T) = sum over n >= 1 of e^(-n²/T)."""
    return elementwise(_core.acceptance, temperature)


def demon_temperature(demon_energy: ArrayLike) -> Any:
    """The demon thermometer (Creutz): the temperature whose law e^(-d/T) on d >= 1 has the
    given mean demon energy, 1 / ln(m / (m - 1)); NaN for a mean of 1 or less. Of the exact mean
    (exact_demon_energy) it is the exact finite-N temperature the analyser's demon thermometer
    estimates (temperature.demon_fitted in summary.json)."""
    return elementwise(_core.demon_temperature, demon_energy)


def degeneracy(energy: ArrayLike, edge: Optional[int] = None) -> Any:
    """g(e): the number of states (nx, ny, nz), each number at least 1, of energy
    nx² + ny² + nz² = e. With `edge` (a run's MaxEnergy) only the states whose numbers all lie
    below it, those the histogram can hold."""
    e = whole_numbers(energy, "energy")
    limit = np.iinfo(np.int32).max if edge is None else int(edge)
    return shaped(_core.degeneracy(np.ravel(e), limit), e.shape)


def state_law(particles: int, tot_energy: int) -> np.ndarray:
    """The law of particle 0's state, by energy e = 0 ... the most particle 0 can hold: the
    probability of ONE state of energy e (every state, not every energy, has the same weight;
    the probability of the energy is degeneracy(e) times it). Exact up to LARGEST_EXACT_TOTAL."""
    return _core.state_law(whole_number("particles", particles),
                           whole_number("tot_energy", tot_energy))[0]


def demon_law(particles: int, tot_energy: int) -> np.ndarray:
    """The law of the demon's energy d, by d = 0 ... TotEnergy - 3N (d = 0 has probability 0);
    above LARGEST_EXACT_TOTAL e^(-d/T) at the implied temperature, up to where its tail no
    longer matters."""
    return _core.demon_law(whole_number("particles", particles),
                           whole_number("tot_energy", tot_energy))[0]


def occupation_law(particles: int, tot_energy: int) -> np.ndarray:
    """The share of the gas's particles at each single-particle level e: degeneracy(e) times the
    probability of one state (state_law), by e = 0 ... the most a particle can hold."""
    return _core.occupation_law(whole_number("particles", particles),
                                whole_number("tot_energy", tot_energy))[0]
