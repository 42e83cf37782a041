#!/usr/bin/env bash
# Installs the Debian packages that the Python module's tests and its example notebook need
# (scripts/test.sh), if missing: pytest, matplotlib, nbconvert with the Python kernel, and tqdm
# for the progress bar. The module itself needs only what scripts/setup.sh installs.
set -euo pipefail
"$(dirname "${BASH_SOURCE[0]}")/install-packages.sh" python3-pytest python3-matplotlib \
  jupyter-nbconvert python3-ipykernel python3-tqdm
