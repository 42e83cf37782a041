#!/usr/bin/env bash
# The workflow's overhead on local studies of many short runs: a study's wall time against the
# sum of its runs' own wall times (morvath and morvath-analyse, from runs.csv) divided by the
# cores used. Two studies of 8 points, R1 and R2 repeats, tell the fixed cost (Snakemake's
# start, the tables, the plots) from the cost per run: the marginal overhead compares the
# difference of their wall times with the difference of their runs' times. For scale it also
# times Snakemake alone on a workflow of one rule. Run after scripts/setup.sh:
#   bench/study_overhead.sh [R1 (default 25: 200 runs)] [R2 (default 100: 800 runs)]
#                           [runs_per_job (default 20)] [cycles (default 75: runs of about 0.1 s)]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
small=${1:-25}
large=${2:-100}
per_job=${3:-20}
cycles=${4:-75}
cores=$(nproc)
work=$(mktemp -d "${TMPDIR:-/tmp}/morvath-study-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

now() { date +%s.%N; }

# bench_study REPEATS: runs a study of 8 points in $work/REPEATS, prints its start and end.
bench_study() {
  local folder=$work/$1
  mkdir "$folder"
  cat >"$folder/bench.yaml" <<STUDY
name: bench
particles: [20]
energy_per_particle: [4, 5, 6, 8, 10, 13, 16, 20]
cycles: [$cycles]
equilibration: [1]
MaxEnergy: [20]
repeats: $1
runs_per_job: $per_job
STUDY
  local start
  start=$(now)
  /usr/bin/python3 -m snakemake --snakefile "$root/workflow/Snakefile" --directory "$folder" \
    --config study="$folder/bench.yaml" bin="${MORVATH_BUILD_DIR:-$root/build}/bin" \
    --cores "$cores" --quiet >"$folder/log" 2>&1 || { cat "$folder/log" >&2; exit 1; }
  echo "$start $(now)"
}

# Snakemake's own start and end, on a workflow of one rule that touches a file.
bare=$work/bare
mkdir "$bare"
printf 'rule all:\n    output: "done"\n    shell: "touch {output}"\n' >"$bare/Snakefile"
bare_start=$(now)
/usr/bin/python3 -m snakemake --snakefile "$bare/Snakefile" --directory "$bare" --cores 1 \
  --quiet >"$bare/log" 2>&1 || { cat "$bare/log" >&2; exit 1; }
bare_times="$bare_start $(now)"

small_times=$(bench_study "$small")
large_times=$(bench_study "$large")
/usr/bin/python3 - "$work" "$small" "$large" "$small_times" "$large_times" "$bare_times" \
  "$cores" "$per_job" <<'REPORT'
import sys
import pandas as pd
work, small, large, small_times, large_times, bare_times, cores, per_job = sys.argv[1:9]
cores = int(cores)
elapsed = lambda times: (lambda start, end: end - start)(*map(float, times.split()))
print(f"Snakemake alone, one rule: {elapsed(bare_times):.2f} s")
figures = []
for repeats, times in ((small, small_times), (large, large_times)):
    runs = pd.read_csv(f"{work}/{repeats}/results/bench/runs.csv")
    own = (runs["simulate_seconds"] + runs["analyse_seconds"]).sum() / cores
    wall = elapsed(times)
    figures.append((len(runs), wall, own))
    print(f"{len(runs):4d} runs in jobs of {per_job}, {cores} cores: mean run "
          f"{own * cores / len(runs):.3f} s, runs / cores {own:6.2f} s, study {wall:6.2f} s,"
          f" overhead {100 * (wall / own - 1):.0f}%")
(n1, wall1, own1), (n2, wall2, own2) = figures
per_run = (wall2 - wall1) / (own2 - own1)
print(f"per run (the {n2 - n1} more runs): overhead {100 * (per_run - 1):.0f}%,"
      f" fixed cost {wall1 - own1 * per_run:.1f} s")
REPORT
