"""morvath from Python: the simulator and its analysis as functions, on the same C++ core and
the same files as the programs morvath and morvath-analyse.

    import morvath
    run = morvath.run(particles=100, tot_energy=2000, cycles=20, seed=1)
    summary = run.analyse()                  # the same summary.json as morvath-analyse
    summary["particle0_energy"]["mean"]
    run.trajectory                           # pandas: sweep, energy, nx, ny, nz
    morvath.load_run("runs/default")         # any run's folder, et.dat or et.dat.zst
    morvath.load_study("results/tiny")       # a study's tables, tidy form, column dictionary
    morvath.theory.implied_temperature(100, [1000, 2000])

docs/python.md is the reference.
"""

from . import theory
from ._core import __version__
from .runs import Run, RunFileError, RunInterrupted, Summary, load_run, run
from .study import Study, load_study

__all__ = ["Run", "RunFileError", "RunInterrupted", "Study", "Summary", "load_run",
           "load_study", "run", "theory", "__version__"]
