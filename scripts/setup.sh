#!/usr/bin/env bash
# Installs the Debian packages the build needs (only those missing), then configures and
# builds. MORVATH_BUILD_DIR (default build/) and MORVATH_CMAKE_FLAGS choose another build.
#   scripts/setup.sh              everything: the programs, the tests, the benchmarks and the
#                                 Python module, which Debian's python3 then imports from this
#                                 build (docs/python.md)
#   scripts/setup.sh --programs   only what a run, its analysis and its plots need: the packages
#                                 of morvath and morvath-analyse (and gnuplot), and those two
#                                 programs; a build folder configured before keeps its tests
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=${MORVATH_BUILD_DIR:-$root/build}

programs_only=false
case ${1:-} in
'') ;;
--programs) programs_only=true ;;
*)
  echo "setup.sh: unknown option '$1' (only --programs)" >&2
  exit 2
  ;;
esac

run_packages=(cmake make g++ libgsl-dev libeigen3-dev libboost-dev nlohmann-json3-dev
  librandom123-dev libzstd-dev zlib1g-dev gnuplot-nox)
test_packages=(googletest libgtest-dev libbenchmark-dev python3-jsonschema poppler-utils
  pybind11-dev python3-dev python3-numpy python3-pandas)

cmake_flags=()
if $programs_only; then
  "$root/scripts/install-packages.sh" "${run_packages[@]}"
  # A new build folder leaves out the tests, which need GoogleTest; one that has them keeps them.
  [[ -f $build_dir/CMakeCache.txt ]] || cmake_flags+=(-DBUILD_TESTING=OFF)
  targets=(--target morvath morvath-analyse)
else
  "$root/scripts/install-packages.sh" "${run_packages[@]}" "${test_packages[@]}"
  cmake_flags+=(-DBUILD_TESTING=ON -DMORVATH_PYTHON=ON)
  targets=()
fi

# The caller's flags come last, so that they win over the defaults above.
# shellcheck disable=SC2206 # the flags are words on purpose
cmake_flags+=(${MORVATH_CMAKE_FLAGS:-})
cmake -S "$root" -B "$build_dir" -DCMAKE_BUILD_TYPE=Release "${cmake_flags[@]}" >/dev/null
cmake --build "$build_dir" -j "$(nproc)" "${targets[@]}" >&2

# /usr/bin/python3 finds the module of this build through a .pth file in the user's
# site-packages: `import morvath` works in any folder, and every rebuild is seen at once.
if compgen -G "$build_dir/python/morvath/_core*.so" >/dev/null; then
  site=$(/usr/bin/python3 -m site --user-site)
  mkdir -p "$site"
  printf '%s\n' "$build_dir/python" >"$site/morvath-checkout.pth"
fi
