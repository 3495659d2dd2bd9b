#!/usr/bin/env bash
# Times orlinde-cli side by side with its peers on the same files, in the same run:
# sha256sum, md5sum, b3sum and cmp. Prints the median wall time of each command over
# several runs and the ratio orlinde / peer (below 1 means Orlinde is faster).
#
# Usage: bench/compare-with-peers.sh [BUILD_DIR] [SIZE_MIB] [RUNS]
#   BUILD_DIR defaults to build/release, SIZE_MIB to 1024, RUNS to 5.
#   Files are made in ORLINDE_BENCH_DIR (default /tmp) and removed afterwards.
set -euo pipefail

build=${1:-build/release}
size_mib=${2:-1024}
runs=${3:-5}
cli="$build/bin/orlinde-cli"
folder=${ORLINDE_BENCH_DIR:-/tmp}
a="$folder/orlinde-peers-a.bin"
b="$folder/orlinde-peers-b.bin"

[ -x "$cli" ] || { echo "no $cli; build it first (cmake --preset release && cmake --build --preset release)" >&2; exit 2; }
trap 'rm -f "$a" "$b"' EXIT

head -c $((size_mib * 1024 * 1024)) /dev/urandom > "$a"
cp "$a" "$b"
cat "$a" "$b" > /dev/null  # into the page cache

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

have() { command -v "$1" > /dev/null 2>&1; }

printf '%-28s %10s %10s %8s\n' "work (${size_mib} MiB, hot)" "orlinde s" "peer s" "ratio"
compare_row() {
  local label=$1 peer=$2; shift 2
  local ours theirs
  if ! have "$peer"; then printf '%-28s %10s\n' "$label" "($peer missing)"; return; fi
  ours=$(median_seconds "$@")
  theirs=$(median_seconds "${peer_command[@]}")
  printf '%-28s %10s %10s %8s\n' "$label" "$ours" "$theirs" "$(awk -v o="$ours" -v t="$theirs" 'BEGIN { printf "%.2f", o / t }')"
}

peer_command=(sha256sum "$a"); compare_row "SHA-256 vs sha256sum" sha256sum "$cli" hash -a sha256 "$a"
peer_command=(md5sum "$a");    compare_row "MD5 vs md5sum" md5sum "$cli" hash -a md5 "$a"
peer_command=(b3sum --num-threads 1 "$a"); compare_row "BLAKE3 vs b3sum (1 thread)" b3sum "$cli" hash -a blake3 "$a"
peer_command=(b3sum "$a");     compare_row "BLAKE3 vs b3sum (all)" b3sum "$cli" hash -a blake3 "$a"
peer_command=(cmp "$a" "$b");  compare_row "compare vs cmp" cmp "$cli" compare "$a" "$b"

echo
echo "All eight algorithms in one pass: $(median_seconds "$cli" hash -a all "$a") s"
if have /usr/bin/time; then
  /usr/bin/time -f "Peak resident memory, hash -a all: %M KiB" "$cli" hash -a all "$a" > /dev/null
fi
