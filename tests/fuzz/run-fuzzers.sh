#!/usr/bin/env bash
# Builds the fuzz preset (clang, libFuzzer, ASan and UBSan) and runs every fuzz target at once
# for SECONDS seconds (default 60), each within fixed memory and per-input time limits.
# Fails when any target reports a finding (crash, leak, undefined behaviour, broken
# invariant, timeout, memory beyond the limits); the input that found it is kept under
# build/fuzz/findings/<target>/ until the next run. New corpus entries collect in
# build/fuzz/corpus/<target>/.
#
#   tests/fuzz/run-fuzzers.sh [SECONDS [TARGET...]]
set -euo pipefail

seconds=${1:-60}
shift || true
cd "$(dirname "$0")/../.."
source_dir=$PWD
build=$source_dir/build/fuzz
targets=(ChecksumListLineFuzzer ChecksumListLoadFuzzer ListedPathFuzzer UTF16ScoreFuzzer)
if [ $# -gt 0 ]; then
    targets=("$@")
fi

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz

# The limits a finding is measured against: 2 GiB resident, no single allocation beyond
# 128 MiB, 120 s per input. The slowest inputs, lists of a million lines or 100,000 entries,
# take about 4 s of processor time under the sanitizers; the timeout counts wall time, and a
# machine shared with parallel builds has stalled inputs of 5 ms for over a minute.
limits=(-rss_limit_mb=2048 -malloc_limit_mb=128 -timeout=120)

# Scratch files of the targets stay inside the build folder.
export TMPDIR=$build/tmp
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
mkdir -p "$TMPDIR" "$build/logs"

pids=()
for target in "${targets[@]}"; do
    corpus=$build/corpus/$target
    findings=$build/findings/$target
    rm -rf "$findings"  # what an earlier run found is not this run's verdict
    mkdir -p "$corpus" "$findings"
    dictionary=()
    if [ -f "$source_dir/tests/fuzz/$target.dict" ]; then
        dictionary=(-dict="$source_dir/tests/fuzz/$target.dict")
    fi
    seeds=("$source_dir/tests/fuzz/corpus/$target")
    if [ -d "$source_dir/tests/fuzz/corpus/regression/$target" ]; then
        seeds+=("$source_dir/tests/fuzz/corpus/regression/$target")
    fi
    schedule=()
    if [ "$target" = ChecksumListLoadFuzzer ]; then
        # Lists repeated up to the limits take seconds each; pick the quick inputs more often.
        schedule=(-entropic_scale_per_exec_time=1)
    fi
    "$build/bin/$target" "${limits[@]}" "${dictionary[@]}" "${schedule[@]}" \
        -max_total_time="$seconds" \
        -print_final_stats=1 -artifact_prefix="$findings/" "$corpus" "${seeds[@]}" \
        >"$build/logs/$target.log" 2>&1 &
    pids+=($!)
done

status=0
for i in "${!targets[@]}"; do
    target=${targets[$i]}
    log=$build/logs/$target.log
    if wait "${pids[$i]}"; then
        verdict=ok
    else
        verdict="FAILED (see $log)"
        status=1
    fi
    # slow-unit-* only reports an input that took over 10 s; it is no finding.
    if compgen -G "$build/findings/$target/[!s]*" >/dev/null; then
        verdict="FAILED (findings in $build/findings/$target)"
        status=1
    fi
    if [ "$verdict" != ok ]; then
        grep -v -E '^#[0-9]+' "$log" | tail -n 40 >&2
    fi
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    rss=$(sed -n 's/^stat::peak_rss_mb: *//p' "$log")
    last=$(grep -E '^#[0-9]+' "$log" | tail -1 | grep -oE 'cov: [0-9]+ ft: [0-9]+ corp: [0-9]+/[0-9]+[a-zA-Z]*' || true)
    printf '%-22s %s: %s executions in %ss, %s, peak RSS %s MB\n' \
        "$target" "$verdict" "${runs:-?}" "$seconds" "${last:-no coverage line}" "${rss:-?}"
done
exit $status
