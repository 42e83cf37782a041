"""The simulator run in this process by the driver of the command line (morvath._core.simulate),
on a thread of its own while the interpreter's lock is released, so that Ctrl-C reaches the
interpreter: it asks the run to stop as SIGINT asks the command line, and the run checkpoints."""

from __future__ import annotations

import os
import signal
import sys
import threading
from dataclasses import dataclass
from pathlib import Path
from types import FrameType
from typing import Any, Optional

from . import _core

# et.dat: two header lines, then rows of five numbers right-aligned in 15 columns.
TRAJECTORY = "et.dat"
HEADER_BYTES = len("#Energy trajectory for ideal quantum gas\n"
                   "#           Cycle         Energy            X              Y              Z\n")
ROW_BYTES = 5 * 15 + 1
# How often the waiting thread looks at the run: the delay of a progress bar's redraw.
LOOK_SECONDS = 0.1

# A stop request reaches whichever run is in progress in the process, so runs go one at a time.
one_run = threading.Lock()


@dataclass
class Outcome:
    report: str  # the command line's standard output
    stopped: Optional[str]  # the driver's line when it stopped on request, else None
    interrupted: bool  # Ctrl-C came while the run went on


def rows_written(folder: Path) -> int:
    try:
        return max(0, ((folder / TRAJECTORY).stat().st_size - HEADER_BYTES) // ROW_BYTES)
    except OSError:
        return 0


def progress_bar(planned: int, done: int) -> Any:
    """tqdm's bar of the sweeps, where it is installed and shown: not with MORVATH_PROGRESS set
    (0: no progress; 1: the driver's own line) nor on a terminal, where the driver draws its own
    line on standard error as the command line does."""
    if "MORVATH_PROGRESS" in os.environ or os.isatty(2):
        return None
    try:
        from tqdm import tqdm
    except ImportError:
        return None
    return tqdm(total=planned, initial=done, unit="sweep", unit_scale=True, delay=1.0,
                leave=False, file=sys.stderr)


class StopOnInterrupt:
    """While the run lives, SIGINT asks it to stop instead of raising KeyboardInterrupt at an
    arbitrary point of the waiting thread; only where Python's own handler is in place (in the
    main thread), so that a program's own handling of SIGINT stays as it is."""

    def __init__(self) -> None:
        self.interrupted = False
        self.previous: Any = None

    def __enter__(self) -> StopOnInterrupt:
        if (threading.current_thread() is threading.main_thread()
                and signal.getsignal(signal.SIGINT) is signal.default_int_handler):
            self.previous = signal.signal(signal.SIGINT, self.stop)
        return self

    def stop(self, number: int, frame: Optional[FrameType]) -> None:
        self.interrupted = True
        _core.request_stop()

    def __exit__(self, *exception: object) -> None:
        if self.previous is not None:
            signal.signal(signal.SIGINT, self.previous)


def execute(words: list[str], folder: Path, continues: bool, planned: int) -> Outcome:
    """Runs (or continues) the run in the folder with the command line's words, checked before
    by _core.check_run. The run's own faults (its folder, its files) raise RunFileError; what
    the driver says on standard error goes to sys.stderr."""
    with one_run:
        _core.take_stop_request()  # one left by an interrupt after the last run's end
        result: dict[str, Any] = {}

        def work() -> None:
            try:
                result["printed"] = _core.simulate(words, str(folder), continues)
            except BaseException as error:  # handed to the caller's thread
                result["error"] = error

        worker = threading.Thread(target=work, name=f"morvath run in {folder}", daemon=True)
        bar = progress_bar(planned, rows_written(folder) if continues else 0)
        with StopOnInterrupt() as interrupt:
            worker.start()
            while worker.is_alive():
                worker.join(LOOK_SECONDS)
                if bar is not None:
                    bar.update(rows_written(folder) - bar.n)
        _core.take_stop_request()  # one the run ended before taking
        if bar is not None:
            bar.close()
    error = result.get("error")
    if isinstance(error, _core.RunStopped):
        return Outcome("", str(error), interrupt.interrupted)
    if error is not None:
        raise error
    report, messages = result["printed"]
    sys.stderr.write(messages)
    return Outcome(report, None, interrupt.interrupted)
