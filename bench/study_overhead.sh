#!/usr/bin/env bash
# The workflow's overhead on local studies of many short runs: a study's wall time against the
# sum of its runs' own wall times (morvath and morvath-analyse, from runs.csv) divided by the
# cores used. Two studies, of R and of 2R repeats of 8 points, tell the fixed cost (Snakemake's
# start, the tables, the plots) from the cost per run: the marginal overhead compares the
# difference of their wall times with the difference of their runs' times. Run after
# scripts/setup.sh:
#   bench/study_overhead.sh [R (default 15: 120 and 240 runs)] [runs_per_job (default 20)]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
repeats=${1:-15}
per_job=${2:-20}
cores=$(nproc)
work=$(mktemp -d "${TMPDIR:-/tmp}/morvath-study-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

# bench_study REPEATS: runs a study of 8 points in $work/REPEATS, prints its wall time.
bench_study() {
  local folder=$work/$1
  mkdir "$folder"
  cat >"$folder/bench.yaml" <<STUDY
name: bench
particles: [20]
energy_per_particle: [4, 5, 6, 8, 10, 13, 16, 20]
cycles: [10]
equilibration: [1]
MaxEnergy: [20]
repeats: $1
runs_per_job: $per_job
STUDY
  local start end
  start=$(date +%s.%N)
  /usr/bin/python3 -m snakemake --snakefile "$root/workflow/Snakefile" --directory "$folder" \
    --config study="$folder/bench.yaml" bin="${MORVATH_BUILD_DIR:-$root/build}/bin" \
    --cores "$cores" --quiet >"$folder/log" 2>&1 || { cat "$folder/log" >&2; exit 1; }
  end=$(date +%s.%N)
  echo "$start $end"
}

small=$(bench_study "$repeats")
large=$(bench_study $((2 * repeats)))
/usr/bin/python3 - "$work" "$repeats" "$small" "$large" "$cores" "$per_job" <<'REPORT'
import sys
import pandas as pd
work, repeats, small, large, cores, per_job = sys.argv[1:7]
cores = int(cores)
figures = []
for r, times in ((int(repeats), small), (2 * int(repeats), large)):
    runs = pd.read_csv(f"{work}/{r}/results/bench/runs.csv")
    start, end = map(float, times.split())
    own = (runs["simulate_seconds"] + runs["analyse_seconds"]).sum() / cores
    figures.append((len(runs), end - start, own))
    print(f"{len(runs):4d} runs in jobs of {per_job}, {cores} cores: mean run "
          f"{own * cores / len(runs):.3f} s, runs / cores {own:6.2f} s, study {end - start:6.2f} s,"
          f" overhead {100 * ((end - start) / own - 1):.0f}%")
(n1, wall1, own1), (n2, wall2, own2) = figures
print(f"per run (the {n2 - n1} more runs): overhead {100 * ((wall2 - wall1) / (own2 - own1) - 1):.0f}%,"
      f" fixed cost {wall1 - own1 * (wall2 - wall1) / (own2 - own1):.1f} s")
REPORT
