#!/usr/bin/env bash
# Checks a list of many small files with orlinde-cli and with its peers, on the same files
# in the same run: sha256sum -c, rhash -c and b3sum --check; and hashing the same files beside
# sha256sum, rhash and b3sum. Prints the median wall time of each over
# several runs and the ratio orlinde / peer (below 1 means Orlinde is faster).
#
# Usage: bench/check-with-peers.sh [BUILD_DIR] [FILES] [RUNS]
#   BUILD_DIR defaults to build/release, FILES to 20000 (of 4 KiB each), RUNS to 5.
#   The files are made under ORLINDE_BENCH_DIR (default /tmp) and removed afterwards.
set -euo pipefail

build=${1:-build/release}
count=${2:-20000}
runs=${3:-5}
cli="$(cd "$(dirname "$build/bin/orlinde-cli")" && pwd)/orlinde-cli"
folder=$(mktemp -d "${ORLINDE_BENCH_DIR:-/tmp}/orlinde-check-XXXXXX")
trap 'rm -rf "$folder"' EXIT

[ -x "$cli" ] || { echo "no $cli; build it first" >&2; exit 2; }

mkdir -p "$folder/files"
for i in $(seq "$count"); do
  head -c 4096 /dev/urandom > "$folder/files/f$i"
done
( cd "$folder/files" && sha256sum f* > ../list.sha256 && b3sum f* > ../list.b3 )

median_seconds() {
  local times=()
  for _ in $(seq "$runs"); do
    local start end
    start=$(date +%s%N)
    "$@" > /dev/null 2>&1 || true
    end=$(date +%s%N)
    times+=($(( end - start )))
  done
  printf '%s\n' "${times[@]}" | sort -n | awk '{ t[NR] = $1 } END { printf "%.3f", t[int((NR + 1) / 2)] / 1e9 }'
}

cd "$folder/files"
printf '%-30s %10s %10s %8s\n' "check ${count} files of 4 KiB" "orlinde s" "peer s" "ratio"
ours=$(median_seconds "$cli" check --root . ../list.sha256)
theirs=$(median_seconds sha256sum -c ../list.sha256)
printf '%-30s %10s %10s %8s\n' "SHA-256 vs sha256sum -c" "$ours" "$theirs" "$(awk -v o="$ours" -v t="$theirs" 'BEGIN { printf "%.2f", o / t }')"
if command -v b3sum > /dev/null; then
  ours=$(median_seconds "$cli" check --root . ../list.b3)
  theirs=$(median_seconds b3sum --check ../list.b3)
  printf '%-30s %10s %10s %8s\n' "BLAKE3 vs b3sum --check" "$ours" "$theirs" "$(awk -v o="$ours" -v t="$theirs" 'BEGIN { printf "%.2f", o / t }')"
fi
if command -v rhash > /dev/null; then
  ours=$(median_seconds "$cli" check --root . ../list.sha256)
  theirs=$(median_seconds rhash -c ../list.sha256)
  printf '%-30s %10s %10s %8s\n' "SHA-256 vs rhash -c" "$ours" "$theirs" "$(awk -v o="$ours" -v t="$theirs" 'BEGIN { printf "%.2f", o / t }')"
fi

printf '%-30s %10s %10s %8s\n' "hash ${count} files of 4 KiB" "orlinde s" "peer s" "ratio"
ours=$(median_seconds "$cli" hash -a sha256 f*)
theirs=$(median_seconds sha256sum f*)
printf '%-30s %10s %10s %8s\n' "SHA-256 vs sha256sum" "$ours" "$theirs" "$(awk -v o="$ours" -v t="$theirs" 'BEGIN { printf "%.2f", o / t }')"
if command -v rhash > /dev/null; then
  theirs=$(median_seconds rhash --sha256 f*)
  printf '%-30s %10s %10s %8s\n' "SHA-256 vs rhash" "$ours" "$theirs" "$(awk -v o="$ours" -v t="$theirs" 'BEGIN { printf "%.2f", o / t }')"
fi
if command -v b3sum > /dev/null; then
  ours=$(median_seconds "$cli" hash -a blake3 f*)
  theirs=$(median_seconds b3sum f*)
  printf '%-30s %10s %10s %8s\n' "BLAKE3 vs b3sum" "$ours" "$theirs" "$(awk -v o="$ours" -v t="$theirs" 'BEGIN { printf "%.2f", o / t }')"
fi
