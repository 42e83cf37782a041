#!/usr/bin/env bash
# Installs the Debian packages the build needs (only those missing), then configures and
# builds. MORVATH_BUILD_DIR (default build/) and MORVATH_CMAKE_FLAGS choose another build.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=${MORVATH_BUILD_DIR:-$root/build}

"$root/scripts/install-packages.sh" cmake make g++ libgsl-dev libeigen3-dev libboost-dev \
  googletest libgtest-dev libbenchmark-dev gnuplot-nox nlohmann-json3-dev python3-jsonschema \
  librandom123-dev libzstd-dev poppler-utils

# shellcheck disable=SC2086 # the flags are words on purpose
cmake -S "$root" -B "$build_dir" -DCMAKE_BUILD_TYPE=Release ${MORVATH_CMAKE_FLAGS:-} >/dev/null
cmake --build "$build_dir" -j "$(nproc)" >&2
