#!/usr/bin/env python3
"""Start-up of orlinde-cli beside coreutils: one tiny file hashed, a one-entry list checked.

Usage: bench/startup/startup.py [--rounds N] [BIN_DIR...]
  each BIN_DIR holds an existing orlinde-cli (default build/release/bin); several builds take
  turns with the peers, their rows named by the folder. N defaults to 300.
Each command is a whole process; the commands take turns, round after round, in a temporary
folder with hot caches, and each row gives its median and its ratio to its coreutils peer. The
last lines name the shared libraries orlinde-cli loads for each case (LD_DEBUG=files), so that
a library loaded where none of its algorithms is asked for shows.
"""

import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import timing  # noqa: E402


def main():
    bin_dirs, rounds = timing.arguments(300)
    clis = [(timing.build_label(bin_dir, bin_dirs), os.path.abspath(os.path.join(bin_dir, "orlinde-cli")))
            for bin_dir in bin_dirs]
    with tempfile.TemporaryDirectory(prefix="orlinde-startup.") as folder:
        with open(os.path.join(folder, "tiny"), "wb") as tiny:
            tiny.write(b"hello\n")
        with open(os.path.join(folder, "tiny.md5"), "w", encoding="ascii") as listing:
            listing.write("b1946ac92492d2347c6235b4d2611184  tiny\n")

        def row(name, *argv):
            return timing.Row(name, [(list(argv), folder, None)])

        true = row("/bin/true", "/bin/true")
        sha256sum = row("sha256sum tiny", "sha256sum", "tiny")
        md5sum = row("md5sum -c tiny.md5", "md5sum", "-c", "tiny.md5")
        hashing, checking = [], []
        for label, cli in clis:
            for algorithm in ("sha256", "crc32", "md5"):
                hashing.append(row(f"{label}orlinde-cli hash -a {algorithm} tiny", cli, "hash",
                                   "-a", algorithm, "tiny"))
            checking.append(row(f"{label}orlinde-cli check tiny.md5", cli, "check", "tiny.md5"))
        timing.alternate([true, sha256sum, md5sum] + hashing + checking, rounds, warmup=20)

        timing.report("start-up, hashing against sha256sum", [sha256sum] + hashing + [true],
                      sha256sum)
        timing.report("start-up, checking against md5sum -c", [md5sum] + checking, md5sum)

        print("## shared libraries loaded")
        for label, cli in clis:
            for name, argv in [("hash -a sha256", ["hash", "-a", "sha256", "tiny"]),
                               ("hash -a crc32", ["hash", "-a", "crc32", "tiny"]),
                               ("check tiny.md5", ["check", "tiny.md5"])]:
                traced = subprocess.run([cli] + argv, cwd=folder, capture_output=True, text=True,
                                        env=dict(os.environ, LD_DEBUG="files"))
                libraries = sorted({os.path.basename(line.split("file=", 1)[1].split()[0])
                                    for line in traced.stderr.splitlines() if "file=" in line})
                print(f"  {label}{name}: {len(libraries)}: {' '.join(libraries)}")


if __name__ == "__main__":
    main()
