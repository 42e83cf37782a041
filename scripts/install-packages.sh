#!/usr/bin/env bash
# Installs those of the given Debian packages that are not installed yet. Callers that run at
# once (CI's checks beside the cluster's test) take turns, as apt-get refuses a held lock.
set -euo pipefail
lock=${TMPDIR:-/tmp}/morvath-install-packages.lock
: >>"$lock" 2>/dev/null || true
exec 9<"$lock"
flock 9
missing=()
for package in "$@"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
    missing+=("$package")
done
((${#missing[@]})) || exit 0
echo "Installing missing packages: ${missing[*]}" >&2
as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)
"${as_root[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -qq --no-install-recommends \
  "${missing[@]}" >&2
