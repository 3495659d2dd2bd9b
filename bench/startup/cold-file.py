#!/usr/bin/env python3
"""One large file read from the device, every cache dropped before each run: CRC-32 and BLAKE3
as whole orlinde-cli processes beside cat, the read limit.

Usage (as root): bench/startup/cold-file.py [--rounds N] [BIN_DIR...]
  each BIN_DIR holds an existing orlinde-cli (default build/release/bin); several builds take
  turns with cat, their rows named by the folder. N defaults to 7. ORLINDE_BENCH_MIB: the file's
  size (default 512); ORLINDE_BENCH_DIR: where the temporary folder is made (default the
  system's; it must not be a tmpfs, whose pages no drop empties).
Before every timed run, outside its timing: sync, then 3 to /proc/sys/vm/drop_caches, so that
the program's own libraries come from the device too. The file is removed at the end.
"""

import os
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import timing  # noqa: E402


def drop_caches():
    os.sync()
    with open("/proc/sys/vm/drop_caches", "w", encoding="ascii") as control:
        control.write("3\n")


def main():
    bin_dirs, rounds = timing.arguments(7)
    mib = int(os.environ.get("ORLINDE_BENCH_MIB", "512"))
    if os.geteuid() != 0:
        print("skipped: dropping the caches takes root")
        return
    with tempfile.TemporaryDirectory(prefix="orlinde-cold.",
                                     dir=os.environ.get("ORLINDE_BENCH_DIR")) as folder:
        path = os.path.join(folder, "large.bin")
        block = bytes((i * 7 + 3) % 256 for i in range(1 << 20))
        with open(path, "wb") as large:
            for _ in range(mib):
                large.write(block)

        def row(name, *argv):
            return timing.Row(name, [(list(argv), folder, None)])

        cat = row("cat", "cat", path)
        ours = []
        for bin_dir in bin_dirs:
            cli = os.path.abspath(os.path.join(bin_dir, "orlinde-cli"))
            label = timing.build_label(bin_dir, bin_dirs)
            for algorithm in ("crc32", "blake3"):
                ours.append(row(f"{label}orlinde-cli hash -a {algorithm}", cli, "hash", "-a",
                                algorithm, path))
        timing.alternate([cat] + ours, rounds, warmup=1, before_each=drop_caches)
        timing.report(f"one {mib} MiB file, every cache dropped", [cat] + ours, cat)


if __name__ == "__main__":
    main()
