#!/usr/bin/env bash
# Installs the Debian packages that studies need (scripts/study.sh and their tests), if missing.
set -euo pipefail
"$(dirname "${BASH_SOURCE[0]}")/install-packages.sh" snakemake python3-pandas python3-yaml \
  python3-jsonschema gnuplot-nox zstd
