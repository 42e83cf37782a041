"""morvath.run against the command line: the same bytes for the same words, the same one-line
refusals, a drawn seed recorded, a default folder that is always new, and Ctrl-C leaving a run
that continue_to finishes to the bytes of a run never stopped."""

from __future__ import annotations

import os
import re
import signal
import subprocess
import threading
import time
from pathlib import Path
from typing import Any

import pytest

import morvath
from conftest import RUN_FILES, SOURCE, program, same_bytes, simulate, words

SMALL = dict(particles=10, tot_energy=120, cycles=3, max_energy=8, equilibration=1)


@pytest.mark.parametrize("parameters", [
    dict(SMALL, seed=5),
    dict(SMALL, seed=2 ** 40, generator="philox"),
    dict(SMALL, seed=0, generator="ranlxd2", equilibration=2),  # nothing sampled: warned
], ids=["mt19937", "philox", "ranlxd2-unsampled"])
def test_a_run_writes_the_command_lines_bytes(tmp_path: Path, parameters: dict[str, Any],
                                              capfd: pytest.CaptureFixture[str]) -> None:
    printed = simulate(tmp_path / "program", **parameters)

    run = morvath.run(folder=tmp_path / "module", **parameters)

    assert same_bytes(tmp_path / "program", run.folder, RUN_FILES) == dict.fromkeys(RUN_FILES, True)
    assert run.report == printed.stdout
    assert capfd.readouterr().err == printed.stderr
    assert run.completed and run.record["seed"] == {
        "value": parameters["seed"], "drawn": False, "repeatable": True}


def test_without_a_seed_one_is_drawn_and_recorded_in_a_new_folder(
        tmp_path: Path, monkeypatch: pytest.MonkeyPatch) -> None:
    monkeypatch.chdir(tmp_path)
    taken = tmp_path / "runs" / "N5-E40-c1"
    taken.mkdir(parents=True)
    (taken / "et.dat").write_text("someone's\n")

    first = morvath.run(particles=5, tot_energy=40, cycles=1, equilibration=0)
    second = morvath.run(particles=5, tot_energy=40, cycles=1, equilibration=0)

    assert (taken / "et.dat").read_text() == "someone's\n"
    assert [first.folder, second.folder] == [taken.with_name("N5-E40-c1-2"),
                                            taken.with_name("N5-E40-c1-3")]
    seeds = [made.record["seed"] for made in (first, second)]
    assert all(seed["drawn"] for seed in seeds) and seeds[0]["value"] != seeds[1]["value"]
    assert first.parameters["seed"] == seeds[0]["value"]
    replay = tmp_path / "replay"
    simulate(replay, particles=5, tot_energy=40, cycles=1, max_energy=20, equilibration=0,
             seed=seeds[0]["value"])
    assert same_bytes(replay, first.folder, RUN_FILES) == dict.fromkeys(RUN_FILES, True)


def interrupt_when_rows(folder: Path, rows: int) -> threading.Thread:
    """A thread that sends SIGINT to this process once et.dat holds `rows` rows."""
    def watch() -> None:
        deadline = time.monotonic() + 120
        while time.monotonic() < deadline:
            trajectory = folder / "et.dat"
            if trajectory.exists() and trajectory.read_bytes().count(b"\n") >= rows + 2:
                os.kill(os.getpid(), signal.SIGINT)
                return
            time.sleep(0.01)
    thread = threading.Thread(target=watch, daemon=True)
    thread.start()
    return thread


LONG = dict(particles=300, tot_energy=6000, cycles=60, max_energy=20, equilibration=2, seed=11)


def test_ctrl_c_checkpoints_and_continue_to_gives_the_bytes_of_a_run_never_stopped(
        tmp_path: Path) -> None:
    folder = tmp_path / "stopped"
    interrupt_when_rows(folder, 4000)  # 4 blocks, blocks 3 on sampled

    with pytest.raises(morvath.RunInterrupted) as raised:
        morvath.run(folder=folder, **LONG)

    assert isinstance(raised.value, KeyboardInterrupt)
    assert re.match(r"Morvath: stopped after sweep \d+ of 60000; continue with: ",
                    str(raised.value))
    stopped = morvath.load_run(folder)
    record = stopped.record
    assert record["state"] == "stopped" and not stopped.completed
    assert 4000 <= len(stopped.trajectory) == record["sweeps_written"] < 60000
    assert stopped.histogram is None
    assert stopped.analyse().report.startswith(
        f"Note: the run stopped after {record['sweeps_written'] // 1000} of 60 blocks")

    finished = raised.value.run.continue_to()

    simulate(tmp_path / "whole", **LONG)
    assert same_bytes(tmp_path / "whole", folder, RUN_FILES) == dict.fromkeys(RUN_FILES, True)
    assert finished.completed and finished.analyse()["sweeps"]["analysed"] == 60000
    extended = finished.continue_to(cycles=62)
    simulate(tmp_path / "longer", **dict(LONG, cycles=62))
    assert same_bytes(tmp_path / "longer", folder, RUN_FILES) == dict.fromkeys(RUN_FILES, True)
    assert extended.parameters["cycles"] == 62
    with pytest.raises(ValueError, match=r"^Morvath: @cycles 61 is below the 62 blocks in "):
        extended.continue_to(cycles=61)


def first_line_of_refusal(parameters: dict[str, Any], folder: Path) -> str:
    folder.mkdir(exist_ok=True)
    refused = subprocess.run([program("morvath"), *words(**parameters)], cwd=folder,
                             capture_output=True, text=True)
    assert refused.returncode == 1
    return refused.stderr.splitlines()[0]


@pytest.mark.parametrize("fault", [
    dict(particles=0), dict(cycles=0), dict(tot_energy=30), dict(max_energy=-1), dict(seed=-1),
    dict(particles=2 ** 40), dict(generator="nope"), dict(generator="ran0"),
])
def test_bad_arguments_raise_the_command_lines_one_line(tmp_path: Path, fault: dict[str, Any],
                                                        monkeypatch: pytest.MonkeyPatch) -> None:
    parameters = {**SMALL, "seed": 1, **fault}
    expected = first_line_of_refusal(parameters, tmp_path / "program")
    monkeypatch.chdir(tmp_path)

    with pytest.raises(ValueError) as raised:
        morvath.run(**parameters)

    assert str(raised.value) == expected
    assert not (tmp_path / "runs").exists() or not any((tmp_path / "runs").iterdir())


def test_values_that_are_no_words_of_a_run_are_refused_as_such(tmp_path: Path) -> None:
    with pytest.raises(ValueError, match='^Morvath: @generator "mt19937 @cycles 9" names no'):
        morvath.run(folder=tmp_path, generator="mt19937 @cycles 9", **SMALL)
    for value in [1.5, True, "10"]:
        with pytest.raises(TypeError, match="particles must be a whole number"):
            morvath.run(folder=tmp_path, **dict(SMALL, particles=value))
    assert not any(tmp_path.iterdir())


def test_help_names_each_parameter_as_the_readme_does() -> None:
    table = (SOURCE / "README.md").read_text().split("## Parameters", 1)[1]
    meanings = re.findall(r"^\| `@(\w+)` \| (.+) \|$", table, flags=re.MULTILINE)
    assert len(meanings) == 7
    text = " ".join(morvath.run.__doc__.split()).replace("`", "")
    for name, meaning in meanings:
        assert f"{meaning} (@{name}".replace("`", "") in text, name
