#!/usr/bin/env bash
# Times orlinde-cli beside the best peers on the same files, in the same run: openssl dgst,
# b3sum, rhash, zlib's CRC-32, sha256sum, cmp, and cat as the read limit. Each command is a whole
# process timed by the wall clock; the commands of one case take turns, run after run, and
# each row gives the medians. The ratio is orlinde / best peer: below 1 means Orlinde is faster.
# The heading names the processor and the engine or variant each algorithm runs; SHA-224 is
# timed a second time as on a processor without the SHA extensions (OpenSSL's masked through
# OPENSSL_ia32cap, ours forced through ORLINDE_ENGINES).
#
# Usage: bench/peers/run.sh [BIN_DIR]
#   BIN_DIR holds an existing orlinde-cli (default build/release/bin); nothing is built.
# Environment:
#   ORLINDE_BENCH_RUNS   timed runs of each command (default 5)
#   ORLINDE_BENCH_MIB    size of the large file in MiB (default 1024)
#   ORLINDE_BENCH_FILES  number of 4 KiB files (default 20000)
#   ORLINDE_BENCH_DIR    where the temporary folder is made (default: the system's)
#   ORLINDE_BENCH_REAL   entries of the system's package lists to check (default 50000)
#   ORLINDE_BENCH_ONLY   an extended regular expression: only the sections it matches
#                        (large, pipeline, cold, small, check, deep, parallel, real)
# The cold section reads the large file from the device: the page cache is emptied before
# every timed run (outside the timing), which takes root; run otherwise, it says it is skipped.
# A missing or failing peer is named in its row; the script itself still runs to the end.
set -uo pipefail

bin_dir=${1:-build/release/bin}
runs=${ORLINDE_BENCH_RUNS:-5}
size_mib=${ORLINDE_BENCH_MIB:-1024}
file_count=${ORLINDE_BENCH_FILES:-20000}
only=${ORLINDE_BENCH_ONLY:-.}
real_entries=${ORLINDE_BENCH_REAL:-50000}

cli="$(cd "$bin_dir" 2> /dev/null && pwd)/orlinde-cli"
if [ ! -x "$cli" ]; then
  echo "run.sh: no orlinde-cli in $bin_dir; build it first (cmake --preset release && cmake --build build/release)" >&2
  exit 2
fi
work=$(mktemp -d "${ORLINDE_BENCH_DIR:-${TMPDIR:-/tmp}}/orlinde-peers-XXXXXX") || exit 2
trap 'rm -rf "$work"' EXIT
# The distribution's interpreter when there is one: a version manager's shim would add its
# own start-up to every run.
python=$( [ -x /usr/bin/python3 ] && echo /usr/bin/python3 || command -v python3 || echo python3)

have() { command -v "$1" > /dev/null 2>&1; }
wants() { [[ $1 =~ $only ]]; }

# --- measuring -----------------------------------------------------------------------------

declare -A name_of command_of median_of spread_of status_of

# define KEY NAME COMMAND: a shell command line, run from the folder of the small files; its
# first word (after any VARIABLE=value settings) is the program that must exist.
define() { name_of[$1]=$2; command_of[$1]=$3; }

# Times the given keys in turn, $runs times over, after one untimed run of each that also
# proves it works (and leaves its input in the page cache). Sets median_of, spread_of
# (max - min over the median, in percent) and status_of (ok, missing or failed). A non-empty
# $before_each is run before every timed run, untimed.
measure() {
  local key keys=() program
  for key in "$@"; do
    # The first word after any leading VARIABLE=value settings.
    program=${command_of[$key]}
    while [[ $program =~ ^[A-Za-z_][A-Za-z0-9_]*=[^\ ]*\ (.*)$ ]]; do
      program=${BASH_REMATCH[1]}
    done
    program=${program%% *}
    program=${program//\"/}
    if ! have "$program"; then
      status_of[$key]="${name_of[$key]}: ${program##*/} missing"
    elif ! eval "${command_of[$key]}" > /dev/null 2>&1; then
      status_of[$key]="${name_of[$key]} failed"
    else
      status_of[$key]=ok
      keys+=("$key")
    fi
  done
  local -A times=()
  local run index count=${#keys[@]} start end
  for ((run = 0; run < runs; run++)); do
    for ((index = 0; index < count; index++)); do
      # A different command goes first in each run, so none always follows the same one.
      key=${keys[$(((index + run) % count))]}
      [ -n "${before_each:-}" ] && eval "$before_each"
      # The clock is read in this shell, so no subshell's start-up is timed.
      start=${EPOCHREALTIME//[.,]/}
      eval "${command_of[$key]}" > /dev/null 2>&1
      end=${EPOCHREALTIME//[.,]/}
      times[$key]+="$((end - start)) "
    done
  done
  for key in "${keys[@]}"; do
    read -r median_of[$key] spread_of[$key] < <(tr ' ' '\n' <<< "${times[$key]}" | grep . | sort -n |
      awk '{ t[NR] = $1 } END {
             m = NR % 2 ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2
             printf "%.3f %.0f\n", m / 1e6, (m > 0 ? 100 * (t[NR] - t[1]) / m : 0) }')
  done
}

# --- reporting -----------------------------------------------------------------------------

row_format='%-44s %9s %5s %9s %5s %6s  %s\n'
heading() {
  printf '\n%s\n' "$1"
  printf "$row_format" "case" "orlinde" "±%" "best peer" "±%" "ratio" "best peer"
}

# row LABEL OURS_KEY PEER_KEY...: our median beside the fastest peer that ran; the others
# follow in brackets, and missing or failed peers are named.
row() {
  local label=$1 ours=$2 key best="" notes="" others=""
  shift 2
  for key in "$@"; do
    if [ "${status_of[$key]:-}" != ok ]; then
      notes+="${notes:+; }${status_of[$key]:-not run}"
    elif [ -z "$best" ] || awk -v a="${median_of[$key]}" -v b="${median_of[$best]}" 'BEGIN { exit !(a < b) }'; then
      best=$key
    fi
  done
  for key in "$@"; do
    if [ "${status_of[$key]:-}" = ok ] && [ "$key" != "$best" ]; then
      others+="${others:+, }${name_of[$key]} ${median_of[$key]}"
    fi
  done
  local ours_time="-" ours_spread="" peer_time="-" peer_spread="" ratio="-" who=""
  if [ "${status_of[$ours]:-}" = ok ]; then
    ours_time=${median_of[$ours]}
    ours_spread=${spread_of[$ours]}
  else
    notes="orlinde-cli: ${status_of[$ours]:-not run}${notes:+; $notes}"
  fi
  if [ -n "$best" ]; then
    peer_time=${median_of[$best]}
    peer_spread=${spread_of[$best]}
    who=${name_of[$best]}
    [ "$ours_time" != - ] && ratio=$(awk -v o="$ours_time" -v p="$peer_time" 'BEGIN { printf "%.2f", (p > 0 ? o / p : 0) }')
  fi
  printf "$row_format" "$label" "$ours_time" "$ours_spread" "$peer_time" "$peer_spread" "$ratio" \
    "$who${others:+ [$others]}${notes:+ ($notes)}"
}

# A row whose comparison is another of our own figures (given as seconds).
own_row() {
  local label=$1 ours=$2 seconds=$3 what=$4
  [ "${status_of[$ours]:-}" = ok ] && [ -n "$seconds" ] || { printf "$row_format" "$label" - "" - "" - "(not measured)"; return; }
  printf "$row_format" "$label" "${median_of[$ours]}" "${spread_of[$ours]}" "$seconds" "" \
    "$(awk -v o="${median_of[$ours]}" -v p="$seconds" 'BEGIN { printf "%.2f", (p > 0 ? o / p : 0) }')" "$what"
}

cpu_pressure() { awk '/^some/ { sub("avg10=", "", $2); print $2 "%" }' /proc/pressure/cpu 2> /dev/null || echo "n/a"; }

# --- data ------------------------------------------------------------------------------------

mkdir -p "$work/small"
cd "$work/small" || exit 2
big="$work/big.bin"
echo "Orlinde beside its peers: $(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) processors," \
  "$runs timed runs per command, medians of whole-process wall time in seconds."
echo "Load at start: $(cut -d' ' -f1-3 /proc/loadavg) (CPU pressure, 10 s: $(cpu_pressure))."
echo "Processor: $(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo 2> /dev/null | head -n 1)"
# The version, then the engine (or instruction-set variant) each algorithm runs.
"$cli" --version | tr '\n' ';' | sed 's/;$/\n/; s/;/; /g'

if wants large || wants pipeline || wants cold; then
  head -c $((size_mib * 1024 * 1024)) /dev/urandom > "$big"
  cat "$big" > /dev/null
fi
if wants large; then
  cp "$big" "$big.copy"
  cat "$big.copy" > /dev/null
fi
if wants small || wants check; then
  head -c $((file_count * 4096)) /dev/urandom | split -b 4096 -a 6 -d - f
fi

# The zlib peer: a streaming loop over 8 MiB reads into one buffer.
zlib_crc32='import sys, zlib
c = 0
b = bytearray(8 << 20)
v = memoryview(b)
with open(sys.argv[1], "rb", buffering=0) as f:
    while n := f.readinto(b):
        c = zlib.crc32(v[:n], c)
print(f"{c:08x}")'

# --- one large file, one algorithm ---------------------------------------------------------

declare -A option_of=([md5]=md5 [sha1]=sha1 [sha224]=sha224 [sha256]=sha256 [sha384]=sha384 [sha512]=sha512)
declare -A title_of=([md5]=MD5 [sha1]=SHA-1 [sha224]=SHA-224 [sha256]=SHA-256 [sha384]=SHA-384
  [sha512]=SHA-512 [blake3]=BLAKE3 [crc32]=CRC-32)
for algorithm in md5 sha1 sha224 sha256 sha384 sha512 blake3 crc32; do
  define "ours-$algorithm" "orlinde-cli hash -a $algorithm" "\"$cli\" hash -a $algorithm \"$big\""
done
for algorithm in "${!option_of[@]}"; do
  define "openssl-$algorithm" "openssl dgst -${option_of[$algorithm]}" \
    "openssl dgst -${option_of[$algorithm]} \"$big\""
done
# Our fastest SHA-224 variant besides the SHA extensions, and OpenSSL with them masked (bit 29
# of CPUID leaf 7's EBX, in the second word of OPENSSL_ia32cap).
no_sha_ni=portable
ORLINDE_ENGINES=sha224=avx2 "$cli" --version > /dev/null 2>&1 && no_sha_ni=avx2
define ours-sha224-no-sha-ni "orlinde-cli hash -a sha224, $no_sha_ni" \
  "ORLINDE_ENGINES=sha224=$no_sha_ni \"$cli\" hash -a sha224 \"$big\""
define openssl-sha224-no-sha-ni "openssl dgst -sha224, SHA extensions masked" \
  "OPENSSL_ia32cap=':~0x20000000' openssl dgst -sha224 \"$big\""
define b3sum-one "b3sum --num-threads 1" "b3sum --num-threads 1 \"$big\""
# Confined to one processor, Orlinde's BLAKE3 starts no helper threads.
define ours-blake3-one "orlinde-cli hash -a blake3 on one processor" \
  "taskset -c 0 \"$cli\" hash -a blake3 \"$big\""
define b3sum-all "b3sum (all threads)" "b3sum \"$big\""
define cat "cat (read limit)" "cat \"$big\""
define rhash-crc32 "rhash --crc32" "rhash --crc32 \"$big\""
define zlib-crc32 "zlib crc32 (python3)" "${python:-python3} -c '$zlib_crc32' \"$big\""
define ours-compare "orlinde-cli compare" "\"$cli\" compare \"$big\" \"$big.copy\""
define cmp "cmp" "cmp \"$big\" \"$big.copy\""
define ours-all "orlinde-cli hash -a all" "\"$cli\" hash -a all \"$big\""
define rhash-seven "rhash, seven in one pass" "rhash --md5 --sha1 --sha224 --sha256 --sha384 --sha512 --crc32 \"$big\""
define ours-recommended "orlinde-cli hash -a recommended" "\"$cli\" hash -a recommended \"$big\""

if wants large; then
  heading "One ${size_mib} MiB file in the page cache, one algorithm"
  for algorithm in md5 sha1 sha224 sha256 sha384 sha512; do
    measure "ours-$algorithm" "openssl-$algorithm"
    row "${title_of[$algorithm]}" "ours-$algorithm" "openssl-$algorithm"
  done
  # SHA-224 again as on a processor without the SHA extensions: OpenSSL's masked, ours forced
  # to its fastest other variant.
  measure ours-sha224-no-sha-ni openssl-sha224-no-sha-ni
  row "SHA-224 without SHA extensions ($no_sha_ni)" ours-sha224-no-sha-ni openssl-sha224-no-sha-ni
  measure ours-blake3-one b3sum-one
  row "BLAKE3 on one thread" ours-blake3-one b3sum-one
  measure ours-blake3 b3sum-all cat
  row "BLAKE3 beside all threads" ours-blake3 b3sum-all
  row "BLAKE3 beside the read limit" ours-blake3 cat
  measure ours-crc32 rhash-crc32 zlib-crc32 cat
  row "CRC-32" ours-crc32 rhash-crc32 zlib-crc32
  row "CRC-32 beside the read limit" ours-crc32 cat
  measure ours-compare cmp
  row "comparing two equal files" ours-compare cmp
  rm -f "$big.copy"
fi

# --- several algorithms in one pass ----------------------------------------------------------

if wants pipeline; then
  heading "One ${size_mib} MiB file in the page cache, several algorithms in one pass"
  measure ours-all rhash-seven
  row "all eight (rhash: the seven it shares)" ours-all rhash-seven
  if ! wants large; then
    measure ours-md5 ours-sha1 ours-sha224 ours-sha256 ours-sha384 ours-sha512 ours-blake3 ours-crc32
  fi
  slowest="" slowest_name=""
  for algorithm in md5 sha1 sha224 sha256 sha384 sha512 blake3 crc32; do
    key="ours-$algorithm"
    [ "${status_of[$key]:-}" = ok ] || continue
    if [ -z "$slowest" ] || awk -v a="${median_of[$key]}" -v b="$slowest" 'BEGIN { exit !(a > b) }'; then
      slowest=${median_of[$key]} slowest_name=${title_of[$algorithm]}
    fi
  done
  own_row "all eight beside the slowest alone" ours-all "$slowest" "orlinde-cli, $slowest_name alone"
  measure ours-recommended openssl-sha256
  row "recommended (BLAKE3 + SHA-256)" ours-recommended openssl-sha256
  own_row "recommended beside SHA-256 alone" ours-recommended "${median_of[ours-sha256]:-}" "orlinde-cli, SHA-256 alone"
  if have /usr/bin/time; then
    peak=$(/usr/bin/time -f %M "$cli" hash -a all "$big" 2>&1 > /dev/null)
    peak=${peak##*$'\n'}
    [[ $peak =~ ^[0-9]+$ ]] &&
      echo "Peak resident memory, orlinde-cli hash -a all on the large file: $((peak / 1024)) MiB"
  fi
fi
# --- one large file from the device ---------------------------------------------------------

if wants cold; then
  if [ "$(id -u)" != 0 ] || [ ! -w /proc/sys/vm/drop_caches ]; then
    printf '\n%s\n' "One ${size_mib} MiB file from the device: skipped (emptying the page cache before each run takes root)."
  else
    head -c 100 /dev/urandom > "$work/tiny.bin"
    define cold-ours-crc32 "orlinde-cli hash -a crc32" "\"$cli\" hash -a crc32 \"$big\""
    define cold-ours-blake3 "orlinde-cli hash -a blake3" "\"$cli\" hash -a blake3 \"$big\""
    define cold-cat "cat (read limit)" "cat \"$big\""
    define cold-rhash-crc32 "rhash --crc32" "rhash --crc32 \"$big\""
    define cold-b3sum "b3sum (all threads)" "b3sum \"$big\""
    # What starting the process costs when its own files are not in memory either.
    define cold-ours-start "orlinde-cli hash -a crc32, 100 bytes" "\"$cli\" hash -a crc32 \"$work/tiny.bin\""
    define cold-cat-start "cat, 100 bytes" "cat \"$work/tiny.bin\""
    before_each='sync; echo 3 > /proc/sys/vm/drop_caches'
    heading "One ${size_mib} MiB file from the device, page cache emptied before each run"
    measure cold-ours-crc32 cold-ours-blake3 cold-cat cold-rhash-crc32 cold-b3sum
    row "CRC-32" cold-ours-crc32 cold-rhash-crc32
    row "CRC-32 beside the read limit" cold-ours-crc32 cold-cat
    row "BLAKE3" cold-ours-blake3 cold-b3sum
    row "BLAKE3 beside the read limit" cold-ours-blake3 cold-cat
    measure cold-ours-start cold-cat-start
    row "start-up alone (a 100-byte file)" cold-ours-start cold-cat-start
    before_each=
  fi
  # The same reads with the programs' own files left in memory, as on a desktop where other
  # programs keep the shared libraries loaded: only the large file's pages are evicted, which
  # needs no root.
  define evicted-ours-crc32 "orlinde-cli hash -a crc32" "\"$cli\" hash -a crc32 \"$big\""
  define evicted-ours-blake3 "orlinde-cli hash -a blake3" "\"$cli\" hash -a blake3 \"$big\""
  define evicted-cat "cat (read limit)" "cat \"$big\""
  before_each="sync; \"$python\" -c 'import os, sys; os.posix_fadvise(os.open(sys.argv[1], os.O_RDONLY), 0, 0, os.POSIX_FADV_DONTNEED)' \"$big\""
  heading "One ${size_mib} MiB file from the device, only its own pages evicted before each run"
  measure evicted-ours-crc32 evicted-ours-blake3 evicted-cat
  row "CRC-32 beside the read limit" evicted-ours-crc32 evicted-cat
  row "BLAKE3 beside the read limit" evicted-ours-blake3 evicted-cat
  before_each=
fi
rm -f "$big"

# --- many small files ------------------------------------------------------------------------

if wants small || wants check; then
  define ours-small-blake3 "orlinde-cli hash -a blake3" "\"$cli\" hash -a blake3 f*"
  define b3sum-small "b3sum" "b3sum f*"
  define ours-small-sha256 "orlinde-cli hash -a sha256" "\"$cli\" hash -a sha256 f*"
  define rhash-small "rhash --sha256" "rhash --sha256 f*"
  define sha256sum-small "sha256sum" "sha256sum f*"
fi
if wants small; then
  heading "$file_count files of 4 KiB"
  measure ours-small-blake3 b3sum-small ours-small-sha256 rhash-small sha256sum-small
  row "BLAKE3" ours-small-blake3 b3sum-small
  row "SHA-256" ours-small-sha256 rhash-small sha256sum-small
fi

if wants check; then
  # The lists come from the peers themselves; the BLAKE3 one from us when b3sum is missing.
  sha256sum f* > list.sha256
  if have b3sum; then
    b3sum f* > list.b3
  else
    "$cli" hash -a blake3 f* | sed 's/^BLAKE3  //' > list.b3
  fi
  define ours-check-blake3 "orlinde-cli check" "\"$cli\" check list.b3"
  define b3sum-check "b3sum --check" "b3sum --check list.b3"
  define ours-check-sha256 "orlinde-cli check" "\"$cli\" check list.sha256"
  define rhash-check "rhash -c" "rhash -c list.sha256"
  define sha256sum-check "sha256sum -c" "sha256sum -c list.sha256"
  heading "Checking the lists of $file_count files of 4 KiB"
  measure ours-check-blake3 b3sum-check ours-check-sha256 rhash-check sha256sum-check
  row "BLAKE3 list" ours-check-blake3 b3sum-check
  row "SHA-256 list" ours-check-sha256 rhash-check sha256sum-check
fi

# --- checking lists whose paths are eight components deep -----------------------------------
# Section "deep" (ORLINDE_BENCH_ONLY=deep): $file_count files of 4 KiB, a hundred to a folder,
# each at usr/share/doc/pkg-NNN/examples/data/set/file-NNNN, checked against the lists the
# peers write; every lookup walks eight components. With strace at hand, the system calls per
# listed file are counted too.

# make_deep_tree DIR: the tree in DIR, its MD5SUMS, SHA256SUMS and B3SUMS, all in the page
# cache; leaves the shell in DIR.
make_deep_tree() {
  mkdir -p "$1" && cd "$1" || exit 2
  for ((package = 0; package * 100 < file_count; package++)); do
    folder=$(printf 'usr/share/doc/pkg-%03d/examples/data/set' "$package")
    in_folder=$((file_count - package * 100 < 100 ? file_count - package * 100 : 100))
    mkdir -p "$folder"
    head -c $((in_folder * 4096)) /dev/urandom | (cd "$folder" && split -b 4096 -a 4 -d - file-)
  done
  find usr -type f | LC_ALL=C sort > paths
  xargs -a paths md5sum > MD5SUMS
  xargs -a paths sha256sum > SHA256SUMS
  if have b3sum; then
    xargs -a paths b3sum > B3SUMS
  else
    xargs -a paths "$cli" hash -a blake3 | sed 's/^BLAKE3  //' > B3SUMS
  fi
  # hashdeep keeps a known-files list of its own; its audit walks the tree against it.
  if have hashdeep; then
    hashdeep -c md5 -l -r usr > HASHDEEP
  fi
  xargs -a paths cat > /dev/null
}

if wants deep; then
  deep="$work/deep"
  make_deep_tree "$deep"
  define ours-deep-md5 "orlinde-cli check" "\"$cli\" check MD5SUMS"
  define md5sum-deep "md5sum -c" "md5sum -c MD5SUMS"
  define rhash-deep-md5 "rhash -c" "rhash -c MD5SUMS"
  define hashdeep-deep-md5 "hashdeep -a (audit)" "hashdeep -c md5 -a -l -k HASHDEEP -r usr"
  define ours-deep-sha256 "orlinde-cli check" "\"$cli\" check SHA256SUMS"
  define sha256sum-deep "sha256sum -c" "sha256sum -c SHA256SUMS"
  define rhash-deep-sha256 "rhash -c" "rhash -c SHA256SUMS"
  define ours-deep-blake3 "orlinde-cli check" "\"$cli\" check B3SUMS"
  define b3sum-deep "b3sum --check" "b3sum --check B3SUMS"
  heading "Checking the lists of $file_count files of 4 KiB, eight components deep"
  measure ours-deep-md5 md5sum-deep rhash-deep-md5 hashdeep-deep-md5 ours-deep-sha256 \
    sha256sum-deep rhash-deep-sha256 ours-deep-blake3 b3sum-deep
  row "MD5 list, 8 deep" ours-deep-md5 md5sum-deep rhash-deep-md5 hashdeep-deep-md5
  row "SHA-256 list, 8 deep" ours-deep-sha256 sha256sum-deep rhash-deep-sha256
  row "BLAKE3 list, 8 deep" ours-deep-blake3 b3sum-deep
  if have strace; then
    # Every call of the whole process, start-up and list loading included, over the files.
    per_file() {
      strace -f -c -o "$work/strace.out" "$@" > /dev/null 2>&1
      awk -v n="$file_count" '$NF == "total" { printf "%.1f", $4 / n }' "$work/strace.out"
    }
    # Several files at once add the readers' hand-overs (futex) to the calls of each file.
    echo "System calls per listed file (strace -c): orlinde-cli check --jobs 1" \
      "$(per_file "$cli" check --jobs 1 MD5SUMS), default jobs $(per_file "$cli" check MD5SUMS)," \
      "md5sum -c $(per_file md5sum -c MD5SUMS), sha256sum -c $(per_file sha256sum -c SHA256SUMS)"
  fi
  cd "$work/small" || exit 2
  rm -rf "$deep"
fi

# --- checking several files at once --------------------------------------------------------
# Section "parallel" (ORLINDE_BENCH_ONLY=parallel): the lists of the "deep" tree checked with
# as many files at once as Orlinde decides, and with --jobs 1, beside the peers (which read one
# file at a time); then the peak memory of checking 8 files of 128 MiB at once.

if wants parallel; then
  parallel_tree="$work/parallel"
  make_deep_tree "$parallel_tree"
  define ours-par-md5 "orlinde-cli check" "\"$cli\" check MD5SUMS"
  define ours-par-md5-one "orlinde-cli check --jobs 1" "\"$cli\" check --jobs 1 MD5SUMS"
  define md5sum-par "md5sum -c" "md5sum -c MD5SUMS"
  define rhash-par-md5 "rhash -c" "rhash -c MD5SUMS"
  define ours-par-blake3 "orlinde-cli check" "\"$cli\" check B3SUMS"
  define ours-par-blake3-one "orlinde-cli check --jobs 1" "\"$cli\" check --jobs 1 B3SUMS"
  define b3sum-par "b3sum --check" "b3sum --check B3SUMS"
  # The default on fewer processors, as a smaller machine would have it: the first 4 or 8.
  fewer=()
  for processors in 4 8; do
    if [ "$(nproc)" -gt "$processors" ] && have taskset; then
      define "ours-par-md5-on-$processors" "orlinde-cli check on $processors processors" \
        "taskset -c 0-$((processors - 1)) \"$cli\" check MD5SUMS"
      fewer+=("$processors")
    fi
  done
  heading "Checking the lists of $file_count files of 4 KiB, eight deep, several at once ($(nproc) processors)"
  measure ours-par-md5 ours-par-md5-one md5sum-par rhash-par-md5 ours-par-blake3 \
    ours-par-blake3-one b3sum-par "${fewer[@]/#/ours-par-md5-on-}"
  row "MD5 list, default jobs" ours-par-md5 md5sum-par rhash-par-md5
  for processors in "${fewer[@]}"; do
    row "MD5 list, default jobs, $processors processors" "ours-par-md5-on-$processors" md5sum-par
  done
  row "MD5 list, --jobs 1" ours-par-md5-one md5sum-par rhash-par-md5
  row "BLAKE3 list, default jobs" ours-par-blake3 b3sum-par
  row "BLAKE3 list, --jobs 1" ours-par-blake3-one b3sum-par
  own_row "MD5 list, default beside --jobs 1" ours-par-md5 "${median_of[ours-par-md5-one]:-}" \
    "orlinde-cli check --jobs 1"
  cd "$work/small" || exit 2
  rm -rf "$parallel_tree"
  if have /usr/bin/time; then
    mkdir -p "$work/large" && cd "$work/large" || exit 2
    for index in 0 1 2 3 4 5 6 7; do
      head -c $((128 << 20)) /dev/urandom > "large-$index.bin"
    done
    md5sum large-*.bin > MD5SUMS
    cat large-*.bin > /dev/null
    for jobs in "" "--jobs 8"; do
      peak=$(/usr/bin/time -f %M "$cli" check $jobs MD5SUMS 2>&1 > /dev/null)
      peak=${peak##*$'\n'}
      [[ $peak =~ ^[0-9]+$ ]] &&
        echo "Peak resident memory, orlinde-cli check ${jobs:+$jobs }over 8 files of 128 MiB: $((peak / 1024)) MiB"
    done
    cd "$work/small" || exit 2
    rm -rf "$work/large"
  fi
fi

# --- checking the system's own package lists -------------------------------------------------
# Section "real" (ORLINDE_BENCH_ONLY=real): the files the installed packages list in
# /var/lib/dpkg/info/*.md5sums, paths relative to /, checked from / against one list of the
# first $real_entries of them (Orlinde's lists hold at most 100,000 entries). Only entries that
# md5sum -c finds unchanged and readable, and paths listed once, are kept, so that every checker
# passes; that first check also leaves the files in the page cache.

if wants real; then
  if ! compgen -G '/var/lib/dpkg/info/*.md5sums' > /dev/null; then
    printf '\n%s\n' "The system's package lists: skipped (no /var/lib/dpkg/info/*.md5sums here)."
  else
    mkdir -p "$work/real"
    cat /var/lib/dpkg/info/*.md5sums > "$work/real/all.md5"
    (cd / && md5sum -c "$work/real/all.md5" 2> /dev/null) | sed -n 's/: OK$//p' > "$work/real/ok"
    awk -v most="$real_entries" 'NR == FNR { ok[$0] = 1; next }
      { path = substr($0, 35) }
      path in ok { line[++n] = $0; name[n] = path; listed[path]++ }
      END { for (i = 1; i <= n && kept < most; i++) if (listed[name[i]] == 1) { print line[i]; kept++ } }' \
      "$work/real/ok" "$work/real/all.md5" > "$work/real/MD5SUMS"
    entries=$(wc -l < "$work/real/MD5SUMS")
    cd / || exit 2
    define ours-real "orlinde-cli check --root /" "\"$cli\" check --root / \"$work/real/MD5SUMS\""
    define ours-real-one "orlinde-cli check --root / --jobs 1" \
      "\"$cli\" check --root / --jobs 1 \"$work/real/MD5SUMS\""
    define md5sum-real "md5sum -c" "md5sum -c \"$work/real/MD5SUMS\""
    heading "Checking $entries entries of the system's package lists, from /"
    measure ours-real ours-real-one md5sum-real
    row "package lists, default jobs" ours-real md5sum-real
    row "package lists, --jobs 1" ours-real-one md5sum-real
    cd "$work/small" || exit 2
    rm -rf "$work/real"
  fi
fi

echo
echo "Load at end: $(cut -d' ' -f1-3 /proc/loadavg) (CPU pressure, 10 s: $(cpu_pressure))."
echo "±% is (slowest - fastest) / median over the timed runs."
