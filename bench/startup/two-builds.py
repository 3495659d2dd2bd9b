#!/usr/bin/env python3
"""The speed figures of two builds side by side, the builds taking turns: the Google Benchmark
programs of bench/ (one pass of each engine and of the pipeline, files, list loading) and whole
orlinde-cli processes (one pass over a large file per algorithm, a list of small files
checked, small files hashed), with hot caches.

Usage: bench/startup/two-builds.py BASE_BUILD NEW_BUILD [ROUNDS]
  each BUILD is a build folder (for example /path/to/base/build/release and build/release);
  ROUNDS defaults to 3. ORLINDE_BENCH_DIR: where the temporary folder is made.
Each Google Benchmark row runs for one build, then for the other, ROUNDS times (the order
swapped each round); each row gives the median of either build and new / base (of times: below 1 is faster); a
row more than 5 % slower is marked "worse". Rows one build lacks are left out.
"""

import json
import os
import statistics
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import timing  # noqa: E402

# Program, and the rows of it that are the earlier speed figures.
PROGRAMS = [
    ("orlinde_engine_bench", "^(engine|pipeline|variant)/"),
    ("orlinde_checksum_list_bench", "."),
    ("orlinde_file_bench", "."),
]


def google_benchmark(program, pattern):
    result = subprocess.run([program, f"--benchmark_filter={pattern}",
                             "--benchmark_format=json"], capture_output=True, text=True)
    if result.returncode != 0:
        print(f"  ! {program} exited with {result.returncode}", file=sys.stderr)
        return {}
    rows = {}
    try:
        entries = json.loads(result.stdout)["benchmarks"]
    except (ValueError, KeyError):
        print(f"  ! {program} {pattern}: no results", file=sys.stderr)
        return {}
    for entry in entries:
        # Of repeated rows, the median alone.
        repeated = entry.get("repetitions", 1) > 1
        if entry.get("error_occurred") or (repeated and entry.get("aggregate_name") != "median"):
            continue
        rows[entry["name"]] = (entry["real_time"], entry["time_unit"])
    return rows


def print_comparison(title, base, new, unit):
    print(f"## {title}")
    width = max((len(name) for name in base if name in new), default=10)
    for name in base:
        if name not in new:
            continue
        b, n = statistics.median(base[name]), statistics.median(new[name])
        ratio = n / b if b else float("nan")
        mark = "  worse" if ratio > 1.05 else ""
        print(f"  {name:<{width}}  base {b:10.3f} {unit(name)}  new {n:10.3f} {unit(name)}"
              f"  {ratio:.2f}{mark}")
    sys.stdout.flush()


def main():
    if len(sys.argv) < 3:
        print(__doc__)
        sys.exit(2)
    builds = [os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])]
    rounds = int(sys.argv[3]) if len(sys.argv) > 3 else 3
    print(f"processor: {timing.processor_name()}; {rounds} rounds, medians")

    # Google Benchmark rows: row by row, the builds taking turns on each, so that a slow spell
    # of the machine falls on both alike.
    samples = [{}, {}]
    units = {}
    for program, pattern in PROGRAMS:
        paths = [os.path.join(build, "bin", program) for build in builds]
        if not all(os.path.exists(path) for path in paths):
            continue
        listed = subprocess.run([paths[0], f"--benchmark_filter={pattern}",
                                 "--benchmark_list_tests"], capture_output=True, text=True)
        for name in listed.stdout.split():
            exact = "^" + "".join("\\" + c if c in ".[]()*+?^$|\\{}" else c
                                  for c in name) + "$"
            for round_index in range(rounds):
                for which in ([0, 1] if round_index % 2 == 0 else [1, 0]):
                    for row, (value, unit) in google_benchmark(paths[which], exact).items():
                        samples[which].setdefault(f"{program}: {row}", []).append(value)
                        units[f"{program}: {row}"] = unit
    print_comparison("benchmark programs (real time)", samples[0], samples[1],
                     lambda name: units[name])

    # Whole processes.
    with tempfile.TemporaryDirectory(prefix="orlinde-two-builds.",
                                     dir=os.environ.get("ORLINDE_BENCH_DIR")) as folder:
        large = os.path.join(folder, "large.bin")
        block = bytes((i * 7 + 3) % 256 for i in range(1 << 20))
        with open(large, "wb") as out:
            for _ in range(256):
                out.write(block)
        small = os.path.join(folder, "small")
        os.mkdir(small)
        names = []
        for i in range(2000):
            name = f"f{i:05}"
            with open(os.path.join(small, name), "wb") as out:
                out.write(block[i % 4096:(i % 4096) + 1 + i % 4096])
            names.append(name)
        base_cli = os.path.join(builds[0], "bin", "orlinde-cli")
        listing = os.path.join(small, "list.md5")
        with open(listing, "wb") as out:
            out.write(subprocess.run([base_cli, "hash", "-a", "md5", "-f", "gnu"] + names,
                                     cwd=small, capture_output=True, check=True).stdout)

        cases = [(f"hash -a {algorithm} (256 MiB)", ["hash", "-a", algorithm, large], folder)
                 for algorithm in ("crc32", "blake3", "sha256", "md5", "sha512")]
        cases.append(("hash -a recommended (256 MiB)", ["hash", large], folder))
        cases.append(("check of 2,000 small files", ["check", listing], small))
        cases.append(("hash -a sha256 of 2,000 small files", ["hash", "-a", "sha256"] + names,
                      small))
        rows = []
        for title, argv, cwd in cases:
            for which in (0, 1):
                cli = os.path.join(builds[which], "bin", "orlinde-cli")
                rows.append(timing.Row((title, which), [([cli] + argv, cwd, None)]))
        timing.alternate(rows, max(rounds, 5) * 3, warmup=1)
        base = {row.name[0]: [s * 1000 for s in row.samples] for row in rows if row.name[1] == 0}
        new = {row.name[0]: [s * 1000 for s in row.samples] for row in rows if row.name[1] == 1}
        print_comparison("orlinde-cli processes (wall time)", base, new, lambda name: "ms")


if __name__ == "__main__":
    main()
