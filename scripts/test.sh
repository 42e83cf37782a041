#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite; further words go to ctest
# (-LE study leaves out the workflow tests). The Slurm test installs Slurm's packages itself
# when it runs as root.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/setup.sh"
"$root/scripts/install-study-packages.sh" # the study tests run the workflow
"$root/scripts/install-python-packages.sh" # pytest and the example notebook
ctest --test-dir "${MORVATH_BUILD_DIR:-$root/build}" --output-on-failure -j "$(nproc)" "$@"
