#!/usr/bin/env bash
# Installs what a run needs and is missing, builds the two programs, runs a simulation, analyses
# it and plots it: the default parameter set params/default.args, or the argument file given
# first; the "@" words (all of them when the first word is one) override it.
#
#   scripts/simulate.sh [--replace] [FILE] [@name value ...]
#
# The results go to runs/<FILE's name>/, and with words to a folder of their own named by them
# as study runs are named (runs/default-N200-E4000/ for @particles 200 @TotEnergy 4000), so that
# runs with other parameters never meet. A folder that holds a run already is left alone: a
# run whose seed was drawn is repeated in the next free <folder>-r2, -r3, ...; a run with a fixed
# seed would be a copy and is refused, unless --replace asks for it to be run again (the new run
# takes the folder's place once it is complete; should it fail, the old one stays).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=$root/build
runs=$root/runs

fail() {
  echo "simulate.sh: $*" >&2
  exit 1
}

replace=false
while [[ $# -gt 0 && $1 == -* ]]; do
  case $1 in
  --replace) replace=true ;;
  -h | --help)
    sed -n '2,/^set -euo/{ /^set -euo/d; s/^# \{0,1\}//; p }' "${BASH_SOURCE[0]}"
    exit 0
    ;;
  *) fail "unknown option '$1' (--replace, --help; parameters are written @name value)" ;;
  esac
  shift
done

parameters=$root/params/default.args
if [[ $# -gt 0 && $1 != @* ]]; then
  parameters=$1
  shift
fi
[[ -f $parameters ]] || fail "no argument file $parameters"
parameters=$(realpath "$parameters")
base=$(basename "$parameters" .args)
[[ $base != .* ]] || fail "$parameters: an argument file's name must not begin with '.'"

# The part of the folder's name that a word stands for: the study's short names for the run's
# parameters, the whole name for any other word (the program refuses it, and the folder goes);
# "-seed-drawn" for a @RandomSeed without a value, which drops a fixed seed.
short_name() {
  case $1 in
  particles) echo N ;;
  TotEnergy) echo E ;;
  cycles) echo c ;;
  equilibration) echo eq ;;
  MaxEnergy) echo M ;;
  RandomSeed) echo seed ;;
  generator) echo gen ;;
  *) echo "$1" ;;
  esac
}

# The folder's name: the file's, then each parameter the words give, in the order of the study's
# names (N, E, c, eq, M), then the rest in the order given; a later word for the same name
# wins, as in the program. The switches (@verb, @develop, @inQ88, @outQ88) change no result.
folder_name() {
  local -a keys=() values=() words=() named=()
  local word key part i found value name=$base
  # Split as the program splits them: a word may hold blanks.
  read -ra words -d '' <<<"$*" || true
  for word in "${words[@]}"; do
    if [[ $word == @f ]]; then
      fail "give the argument file first, as FILE, not with @f among the words"
    elif [[ $word == @* ]]; then
      keys+=("${word#@}")
      values+=('')
    elif ((${#keys[@]})) && [[ -z ${values[-1]} ]]; then
      values[-1]=$word # the program reads a name's first value
    fi
  done
  for key in particles TotEnergy cycles equilibration MaxEnergy "${keys[@]}"; do
    case " ${named[*]} " in *" $key "*) continue ;; esac
    named+=("$key")
    case $key in verb | develop | inQ88 | outQ88) continue ;; esac
    found=false
    for i in "${!keys[@]}"; do
      [[ ${keys[i]} != "$key" ]] || { found=true; value=${values[i]}; }
    done
    $found || continue
    part=$(short_name "$key")$value
    [[ $key != RandomSeed || -n $value ]] || part=seed-drawn
    name+=-$part
  done
  # Nothing but letters, digits, blanks and . _ + = - from a word: no word steers the path.
  echo "${name//[^A-Za-z0-9._+= -]/_}"
}

# Whether the folder's run drew its seed: then the same words make another, independent run.
seed_was_drawn() { grep -Eq '"drawn": *true' "$1/run.json" 2>/dev/null; }

name=$(folder_name "$@")
run_dir=$runs/$name
refuse_copy() {
  [[ -f $run_dir/run.json ]] ||
    fail "runs/$name/ holds no finished run (no run.json): --replace runs it there anew"
  fail "runs/$name/ holds this run already, and with its fixed seed another would be a copy:" \
    "--replace runs it again; another @RandomSeed, or @RandomSeed alone to draw one, makes a new run"
}
[[ ! -d $run_dir ]] || $replace || seed_was_drawn "$run_dir" || refuse_copy

if [[ -f $build_dir/CMakeCache.txt && -x $build_dir/bin/morvath && -x $build_dir/bin/morvath-analyse ]]
then
  # Built before: only bring the two programs up to date, about a second when they are (the whole
  # set-up takes seconds more). Should that fail, the set-up below installs and configures anew.
  cmake --build "$build_dir" --target morvath morvath-analyse >/dev/null 2>&1 ||
    "$root/scripts/setup.sh" --programs
else
  "$root/scripts/setup.sh" --programs
fi

# The folder is claimed by mkdir, which fails when another run took the name meanwhile.
mkdir -p "$runs"
staging=''
if $replace && [[ -d $run_dir ]]; then
  staging=$(mktemp -d "$runs/.$name.XXXXXX")
  trap 'rm -rf "$staging"' EXIT
elif ! mkdir "$run_dir" 2>/dev/null; then
  seed_was_drawn "$run_dir" || refuse_copy
  repeat=2
  until mkdir "$run_dir-r$repeat" 2>/dev/null; do repeat=$((repeat + 1)); done
  run_dir=$run_dir-r$repeat
fi

work=${staging:-$run_dir}
if ! (cd "$work" && "$build_dir/bin/morvath" @f "$parameters" "$@"); then
  if [[ -n $staging ]]; then
    echo "simulate.sh: runs/$name/ keeps its earlier run" >&2
  elif [[ -e $run_dir/et.dat ]]; then
    echo "simulate.sh: ${run_dir#"$root/"}/ holds what the run wrote before it ended" >&2
  else
    rm -rf "$run_dir" # refused before its first sweep: nothing to keep
  fi
  exit 1
fi
if [[ -n $staging ]]; then
  rm -rf "$run_dir"
  mv -T "$staging" "$run_dir"
  trap - EXIT
fi
cd "$run_dir"
echo "Results: $run_dir/et.dat, $run_dir/energy_distribution.dat, $run_dir/run.json"
echo
"$build_dir/bin/morvath-analyse" . # the parameters from the run's record
if command -v gnuplot >/dev/null 2>&1; then
  for plot in trajectory lncount demon gas; do
    gnuplot -c "$root/plots/$plot.gp" "$run_dir"
  done
  echo "Plots: $run_dir/{trajectory,lncount,demon,gas}.{png,pdf}"
else
  echo "gnuplot not found: no plots (scripts/setup.sh --programs installs gnuplot-nox)" >&2
fi
