"""load_run and Run.analyse against the programs: the frames hold exactly what the files hold,
plain or compressed, whole or cut off; the analysis writes the same files as morvath-analyse."""

from __future__ import annotations

import shutil
import subprocess
from pathlib import Path

import numpy as np
import pytest

import morvath
from conftest import ANALYSIS_FILES, analyse, same_bytes, simulate

PARAMETERS = dict(particles=10, tot_energy=120, cycles=4, max_energy=8, equilibration=1, seed=5)


@pytest.fixture(scope="module")
def finished(tmp_path_factory: pytest.TempPathFactory) -> Path:
    folder = tmp_path_factory.mktemp("finished")
    simulate(folder, **PARAMETERS)
    return folder


def rows(file: Path) -> np.ndarray:
    """The file's rows parsed independently of the module, by numpy."""
    return np.loadtxt(file, comments="#", dtype=np.int64, ndmin=2)


def copy(folder: Path, to: Path) -> Path:
    shutil.copytree(folder, to)
    return to


@pytest.mark.parametrize("stored", ["plain", "zstd"])
def test_a_finished_run_loads_as_its_files_hold_it(finished: Path, tmp_path: Path,
                                                   stored: str) -> None:
    folder = copy(finished, tmp_path / "run")
    expected = rows(folder / "et.dat")
    if stored == "zstd":
        if shutil.which("zstd") is None:
            pytest.fail("zstd is missing (scripts/install-study-packages.sh installs it)")
        subprocess.run(["zstd", "-q", "--rm", str(folder / "et.dat")], check=True)

    run = morvath.load_run(folder)

    trajectory = run.trajectory
    assert list(trajectory.columns) == ["sweep", "energy", "nx", "ny", "nz"]
    assert np.array_equal(trajectory.to_numpy(), expected)
    assert not run.cut_off and run.completed
    assert run.parameters == {"particles": 10, "tot_energy": 120, "cycles": 4, "max_energy": 8,
                              "equilibration": 1, "seed": 5, "generator": "mt19937"}
    assert np.array_equal(run.histogram.to_numpy(), rows(folder / "energy_distribution.dat"))
    for name, table in [("demon_distribution.dat", run.demon_distribution),
                        ("gas_distribution.dat", run.gas_distribution)]:
        assert list(table.columns) == ["block", "energy", "count"]
        assert np.array_equal(table.to_numpy(), rows(folder / name))
    assert run.record["seed"] == {"value": 5, "drawn": False, "repeatable": True}
    assert run.summary is None  # not analysed yet


def test_a_run_cut_off_while_writing_gives_its_whole_rows(finished: Path, tmp_path: Path) -> None:
    folder = copy(finished, tmp_path / "cut")
    text = (folder / "et.dat").read_bytes()
    whole = 3210
    line_ends = [at for at, byte in enumerate(text) if byte == ord("\n")]
    (folder / "et.dat").write_bytes(text[:line_ends[2 + whole - 1] + 1 + 40])  # and 40 bytes
    for name in ["energy_distribution.dat", "run.json"]:
        (folder / name).unlink()

    run = morvath.load_run(folder, **{k: v for k, v in PARAMETERS.items() if k != "seed"})

    assert run.cut_off
    assert len(run.trajectory) == whole
    assert np.array_equal(run.trajectory.to_numpy(), rows(finished / "et.dat")[:whole])
    assert run.histogram is None and run.record is None and not run.completed


def test_analyse_writes_what_morvath_analyse_writes(finished: Path, tmp_path: Path) -> None:
    by_program = copy(finished, tmp_path / "program")
    by_module = copy(finished, tmp_path / "module")
    printed = analyse(by_program).stdout

    summary = morvath.load_run(by_module).analyse()

    assert same_bytes(by_program, by_module, ANALYSIS_FILES) == dict.fromkeys(ANALYSIS_FILES, True)
    assert summary.report == printed.replace(str(by_program), str(by_module))
    assert summary.to_dict() == morvath.load_run(by_program).summary.to_dict()
    frame = summary.to_frame()
    assert len(frame) == 1
    assert frame.loc[0, "particle0_energy_mean"] == summary["particle0_energy"]["mean"]
    assert frame.loc[0, "parameters_TotEnergy"] == 120


def damaged(folder: Path, name: str, old: bytes, new: bytes) -> None:
    file = folder / name
    file.write_bytes(file.read_bytes().replace(old, new, 1))


def energy_raised(folder: Path, row: int) -> None:
    """The energy of the row (from 1) one more than the sum of its squares, in its columns."""
    lines = (folder / "et.dat").read_bytes().split(b"\n")
    fields = lines[row + 1].split()
    fields[1] = str(int(fields[1]) + 1).encode()
    lines[row + 1] = b"".join(field.rjust(15) for field in fields)
    (folder / "et.dat").write_bytes(b"\n".join(lines))


@pytest.mark.parametrize("damage, error, message", [
    (lambda f: energy_raised(f, 2), morvath.RunFileError,
     r"et.dat: line 4: energy \d+ is not nx² \+ ny² \+ nz² = \d+$"),
    (lambda f: (f / "et.dat").unlink(), morvath.RunFileError, "et.dat: cannot be opened"),
    (lambda f: damaged(f, "run.json", b'"TotEnergy": 120', b'"TotEnergy": "x"'),
     morvath.RunFileError, "run.json"),
    (lambda f: shutil.rmtree(f), FileNotFoundError, "no such run folder"),
])
def test_a_folder_that_is_not_a_whole_run_raises_an_os_error(finished: Path, tmp_path: Path,
                                                             damage, error, message) -> None:
    folder = copy(finished, tmp_path / "damaged")
    damage(folder)
    with pytest.raises(error, match=message) as raised:
        morvath.load_run(folder)
    assert isinstance(raised.value, OSError)
    assert "\n" not in str(raised.value)


def test_parameters_that_disagree_with_the_record_raise_the_analysers_message(
        finished: Path) -> None:
    with pytest.raises(ValueError) as raised:
        morvath.load_run(finished, tot_energy=2500)
    assert str(raised.value) == ("morvath-analyse: @TotEnergy 2500 disagrees with 120 in "
                                 f"{finished / 'run.json'}")
    with pytest.raises(TypeError, match="tot_energy must be a whole number, not float"):
        morvath.load_run(finished, tot_energy=120.0)
