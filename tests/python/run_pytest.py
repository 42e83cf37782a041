"""Runs pytest for CTest on the given words, with the module of this build on PYTHONPATH (set by
tests/python/CMakeLists.txt). Exit 77 (skipped) when pytest is missing, except under CI=true;
pytest's exit 5, no test collected, is a failure: a test file that lost its tests must not
pass."""

import os
import sys

try:
    import pytest
except ImportError:
    print("pytest is missing (Debian's python3-pytest; scripts/install-python-packages.sh"
          " installs it)", file=sys.stderr)
    sys.exit(1 if os.environ.get("CI") == "true" else 77)

status = pytest.main(sys.argv[1:])
if status == pytest.ExitCode.NO_TESTS_COLLECTED:
    print("pytest collected no test: a failure here", file=sys.stderr)
    sys.exit(1)
sys.exit(int(status))
