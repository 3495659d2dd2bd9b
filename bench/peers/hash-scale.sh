#!/usr/bin/env bash
# hash -r over a million tiny files beside find | xargs md5sum: wall time and peak memory.
# Makes ORLINDE_BENCH_SCALE_FILES files of 1 to 16 bytes in ORLINDE_BENCH_SCALE_FOLDERS folders
# on the ordinary disk, reads them once so the page cache holds them, then times both commands
# as whole processes, taking turns run after run, and prints the medians of the wall time and
# of the peak resident memory (GNU time's maximum resident set size, which for the peers'
# pipeline is that of its largest process). Output goes to /dev/null for both.
#
# Usage: bench/peers/hash-scale.sh [BIN_DIR]
#   BIN_DIR holds an existing orlinde-cli (default build/release/bin); nothing is built
#   (cmake --preset release && cmake --build --preset release -- -j8).
# Environment:
#   ORLINDE_BENCH_RUNS            timed runs of each command (default 5)
#   ORLINDE_BENCH_SCALE_FILES     number of files (default 1000000)
#   ORLINDE_BENCH_SCALE_FOLDERS   number of folders they are spread over (default 1000)
#   ORLINDE_BENCH_DIR             where the temporary folder is made (default: $TMPDIR when
#                                 set, else the build folder above BIN_DIR); never a tmpfs,
#                                 whose files cost no disk and no file system of the usual kind
set -uo pipefail

bin_dir=${1:-build/release/bin}
runs=${ORLINDE_BENCH_RUNS:-5}
file_count=${ORLINDE_BENCH_SCALE_FILES:-1000000}
folder_count=${ORLINDE_BENCH_SCALE_FOLDERS:-1000}

cli="$(cd "$bin_dir" 2> /dev/null && pwd)/orlinde-cli"
if [ ! -x "$cli" ]; then
  echo "hash-scale.sh: no orlinde-cli in $bin_dir; build it first (cmake --preset release && cmake --build --preset release -- -j8)" >&2
  exit 2
fi
if [ ! -x /usr/bin/time ]; then
  echo "hash-scale.sh: GNU time (/usr/bin/time) is needed for the peak memory" >&2
  exit 2
fi
parent=${ORLINDE_BENCH_DIR:-${TMPDIR:-$(cd "$bin_dir/.." && pwd)}}
if [ "$(stat -f -c %T "$parent" 2> /dev/null)" = tmpfs ]; then
  echo "hash-scale.sh: $parent is a tmpfs; set ORLINDE_BENCH_DIR to a folder on the disk" >&2
  exit 2
fi
work=$(mktemp -d "$parent/orlinde-hash-scale-XXXXXX") || exit 2
trap 'rm -rf "$work"' EXIT
python=$( [ -x /usr/bin/python3 ] && echo /usr/bin/python3 || command -v python3 || echo python3)

echo "hash -r beside find | xargs md5sum: $(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) processors," \
  "$runs timed runs per command, medians."
echo "Processor: $(lscpu 2> /dev/null | sed -n 's/^Model name:[[:space:]]*//p' | head -n 1)"
echo "Files: $file_count of 1 to 16 bytes in $folder_count folders under $parent" \
  "($(stat -f -c %T "$parent"))."

# The files: sizes cycle through 1..16 bytes, contents are random.
"$python" - "$work/tree" "$file_count" "$folder_count" << 'EOF'
import os, sys
root, files, folders = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
per_folder = -(-files // folders)
made = 0
for f in range(folders):
    folder = os.path.join(root, f"d{f:04d}")
    os.makedirs(folder)
    for i in range(min(per_folder, files - made)):
        with open(os.path.join(folder, f"f{i:05d}"), "wb") as out:
            out.write(os.urandom(1 + (made % 16)))
        made += 1
EOF
tree="$work/tree"

ours=("$cli" hash -r -a md5 "$tree")
peer="find '$tree' -type f -print0 | xargs -0 md5sum"

# One untimed run of each: it proves both work and leaves the tree in the page cache.
"${ours[@]}" > "$work/ours.txt" || { echo "hash-scale.sh: orlinde-cli failed" >&2; exit 1; }
sh -c "$peer" > "$work/peer.txt" || { echo "hash-scale.sh: the peers failed" >&2; exit 1; }
if [ "$(wc -l < "$work/ours.txt")" -ne "$file_count" ] || [ "$(wc -l < "$work/peer.txt")" -ne "$file_count" ]; then
  echo "hash-scale.sh: a command did not list every file" >&2
  exit 1
fi
rm -f "$work/ours.txt" "$work/peer.txt"

# timed KEY COMMAND...: appends "seconds kilobytes" of one run to $work/KEY. The clock is read
# in this shell, in microseconds; GNU time gives the memory.
timed() {
  local key=$1 start end
  shift
  start=${EPOCHREALTIME//[.,]/}
  /usr/bin/time -f '%M' -o "$work/last" "$@" > /dev/null 2> /dev/null
  end=${EPOCHREALTIME//[.,]/}
  echo "$(awk -v t=$((end - start)) 'BEGIN { printf "%.6f", t / 1e6 }') $(cat "$work/last")" >> "$work/$key"
}
for ((run = 0; run < runs; run++)); do
  # A different command goes first in each run.
  if ((run % 2 == 0)); then
    timed ours "${ours[@]}"
    timed peer sh -c "$peer"
  else
    timed peer sh -c "$peer"
    timed ours "${ours[@]}"
  fi
done

# median COLUMN FILE
median() {
  cut -d' ' -f"$1" "$2" | sort -n | awk '{ v[NR] = $1 } END {
    printf "%.3f\n", NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
ours_wall=$(median 1 "$work/ours")
peer_wall=$(median 1 "$work/peer")
ours_kib=$(median 2 "$work/ours")
peer_kib=$(median 2 "$work/peer")
format='%-44s %10s %12s\n'
printf "$format" "command" "wall (s)" "peak (MiB)"
printf "$format" "orlinde-cli hash -r -a md5" "$ours_wall" "$(awk -v k="$ours_kib" 'BEGIN { printf "%.1f", k / 1024 }')"
printf "$format" "find -print0 | xargs -0 md5sum" "$peer_wall" "$(awk -v k="$peer_kib" 'BEGIN { printf "%.1f", k / 1024 }')"
echo "Wall ratio (orlinde / peers): $(awk -v o="$ours_wall" -v p="$peer_wall" 'BEGIN { printf "%.2f", (p > 0 ? o / p : 0) }')" \
  "(goal: at most 1.00; peak goal: at most 64 MiB)"
