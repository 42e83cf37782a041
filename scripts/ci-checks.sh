#!/usr/bin/env bash
# What CI checks beyond the test suite: formatting, lint of the shell scripts, of the
# Python, of the Snakemake workflow and of the C++ (clang-tidy), the whole suite again under
# AddressSanitizer and UndefinedBehaviorSanitizer, the gas and the driver under
# ThreadSanitizer, an installed copy and its Debian package, and a bounded run of each fuzzer.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

# Each step's heading says when it began, so that a slow step shows in the log.
step() { echo "== $1 (at ${SECONDS} s)" >&2; }
scripts/install-packages.sh clang clang-format libclang-rt-14-dev dpkg-dev

step "formatting"
git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror

step "shell scripts"
scripts/install-packages.sh shellcheck
# Every tracked shell script: the *.sh files, and the others whose first line starts a shell
# (morvath-study, .ci/run). .shellcheckrc lets it follow the files a script sources.
git ls-files -z | while IFS= read -r -d '' file; do
  [[ $file == *.sh ]] || head -n 1 "$file" | grep -qE '^#!.*[/ ](ba|da)?sh( |$)' || continue
  printf '%s\0' "$file"
done | xargs -0 shellcheck

step "Python"
scripts/install-packages.sh pyflakes3
git ls-files 'workflow/*.py' 'tests/study/*.py' 'validation/*.py' 'bench/*.py' 'python/*.py' \
  'tests/python/*.py' | xargs pyflakes3

step "Snakemake lint"
scripts/install-study-packages.sh
# snakemake --lint over the workflow as the tests' study loads it (the build's morvath names
# the generators). Two of its findings are waived for every rule, each where following it
# would change what a study does:
# - "No log directive defined": each rule's program says what failed in one line on standard
#   error (study run failed: ..., aggregate: run ...), which must reach the terminal and, on a
#   cluster, the job's Slurm log, as docs/studies.md shows; a log file would hide it.
# - "Specify a conda environment or container": the rules run the installed morvath and
#   Debian's Python and gnuplot (scripts/install-study-packages.sh); there is no conda
#   environment or container to name.
# Any other finding, or a workflow that does not load, fails the step. (--lint json would be
# simpler to read, but Snakemake 7.21 fails to write it.)
waived=('    * No log directive defined:'
  '    * Specify a conda environment or container for each rule.:')
lint_folder=$(mktemp -d)
lint_status=0
lint=$(/usr/bin/snakemake -s workflow/Snakefile --lint --config study=tests/study/tiny.yaml \
  bin="$root/build/bin" folder="$lint_folder/tiny" 2>&1) || lint_status=$?
rm -rf "$lint_folder"
findings=$(grep -E '^    \* ' <<<"$lint" | grep -vxF "${waived[@]/#/-e}" || true)
if [ -n "$findings" ] || { ((lint_status != 0)) && ! grep -q '^Lints for' <<<"$lint"; }; then
  echo "$lint" >&2
  exit 1
fi

step "clang-tidy"
scripts/install-packages.sh clang-tidy
# .clang-tidy's checks over the product's C++: src/, programs/, fuzz/ and the generator check
# the scan runs on. The tests, bench/ and the rest of validation/ are left out: they would more
# than double the step's time (docs/development.md), and most of their findings are
# GoogleTest's EXPECT macros counted as branches. The compile
# commands are those of a clang build, so that clang-tidy gets flags clang knows (some of GCC's
# are not); configuring is enough, as none of the checked files is generated.
CXX=clang++ cmake -S . -B build-tidy -DCMAKE_BUILD_TYPE=Release -DMORVATH_WERROR=ON >/dev/null
tidy_log=$(mktemp)
run-clang-tidy -p build-tidy -j "$(nproc)" -quiet "^$root/((src|programs|fuzz)/|validation/GeneratorCheck)" \
  >"$tidy_log" 2>&1 || {
  # The findings alone: no colours, no command lines, no counts of the libraries' warnings.
  sed -E 's/\x1b\[[0-9;]*m//g; /^clang-tidy/d; /^[0-9]+ warnings? generated\.$/d' "$tidy_log"
  exit 1
}
rm "$tidy_log"

step "sanitizers"
# Without the Python module: an interpreter would need the sanitizers' runtime preloaded.
# Without the benchmarks, which no test runs. At -O1, as the sanitizers' authors advise: the
# build takes about a third less CPU and the suite about a fifth more (docs/development.md).
MORVATH_BUILD_DIR="$root/build-sanitize" \
  MORVATH_CMAKE_FLAGS="-DMORVATH_SANITIZE=ON -DMORVATH_WERROR=ON -DMORVATH_PYTHON=OFF
    -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON -DCMAKE_CXX_FLAGS_RELEASE=-O1" \
  scripts/test.sh -LE study

step "thread sanitizer"
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=Release -DMORVATH_THREAD_SANITIZE=ON \
  -DMORVATH_WERROR=ON >/dev/null
cmake --build build-tsan -j "$(nproc)" --target system_tests driver_tests >&2
for suite in system_tests driver_tests; do
  TSAN_OPTIONS=halt_on_error=1 build-tsan/bin/$suite --gtest_brief=1 >&2
done

step "installed copy and package"
scripts/check-install.sh build

step "fuzzing"
CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=Release -DMORVATH_FUZZ=ON \
  -DBUILD_TESTING=OFF >/dev/null
cmake --build build-fuzz -j "$(nproc)" --target fuzz_grammar fuzz_setup >&2
for target in grammar setup; do
  work=$(mktemp -d)
  # A fixed seed and time: the same inputs are tried on every run. A crash, a leak, a hang
  # (-timeout) or a runaway allocation (-rss_limit_mb) fails the step and leaves the input
  # in $work for fuzz/regressions/.
  build-fuzz/bin/fuzz_$target -seed=1 -max_total_time=30 -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="$work/" "$work" "fuzz/corpus/$target" 2>"$work/log" ||
    { tail -30 "$work/log"; exit 1; }
  grep -E '^Done [0-9]+ runs' "$work/log" >&2
  rm -rf "$work"
done
