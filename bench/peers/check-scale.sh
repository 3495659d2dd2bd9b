#!/usr/bin/env bash
# `orlinde-cli check` of long MD5 lists beside `md5sum -c`, on the files those lists name:
# files of 1 to 16 bytes in 1,000 folders, on the disk that holds the build tree (not tmpfs),
# with the page cache hot. Each command is a whole process; the commands of one case take
# turns, run after run, and each row gives the medians of wall time, CPU time (user + system)
# and peak resident memory of the child, as GNU time (/usr/bin/time) reports them. The ratio is orlinde / md5sum.
#
# Cases: a 100,000-entry list with --jobs 1 and with the default jobs, and a 1,000,000-entry
# list with the default jobs.
#
# Usage: bench/peers/check-scale.sh [BIN_DIR]
#   BIN_DIR holds an existing orlinde-cli (default build/release/bin); nothing is built.
# Environment:
#   ORLINDE_BENCH_RUNS        timed runs of each command (default 5)
#   ORLINDE_CHECK_SCALE_DIR   where the tree is made and kept for later runs (default
#                             build/check-scale beside BIN_DIR's build tree)
#   ORLINDE_CHECK_SCALE_FILES files in the tree, the length of the long list (default 1000000)
set -uo pipefail

bin_dir=${1:-build/release/bin}
runs=${ORLINDE_BENCH_RUNS:-5}
files=${ORLINDE_CHECK_SCALE_FILES:-1000000}
cli="$(cd "$bin_dir" 2> /dev/null && pwd)/orlinde-cli"
if [ ! -x "$cli" ]; then
  echo "check-scale.sh: no orlinde-cli in $bin_dir; build it first (cmake --preset release && cmake --build --preset release)" >&2
  exit 2
fi
tree=${ORLINDE_CHECK_SCALE_DIR:-$(cd "$bin_dir/.." && pwd)/check-scale}
python=$( [ -x /usr/bin/python3 ] && echo /usr/bin/python3 || command -v python3 || echo python3)

mkdir -p "$tree" || exit 2
if [ "$(findmnt -n -o FSTYPE -T "$tree" 2> /dev/null)" = tmpfs ]; then
  echo "check-scale.sh: $tree is on tmpfs; choose a folder on a disk with ORLINDE_CHECK_SCALE_DIR" >&2
  exit 2
fi

# The tree and its lists, made once: 1,000 folders d000 … d999 with files f0000000 …, each of
# 1 to 16 bytes. LONG.md5 names every file, SHORT.md5 the first tenth of every folder; both
# in the order a recursive hash writes them, folder by folder.
"$python" - "$tree" "$files" << 'EOF' || exit 2
import hashlib, os, sys
tree, files = sys.argv[1], int(sys.argv[2])
stamp = os.path.join(tree, "made")
if os.path.exists(stamp) and open(stamp).read() == str(files):
    sys.exit(0)
folders = 1000
per_folder = (files + folders - 1) // folders
short_per_folder = max(1, per_folder // 10)
with open(os.path.join(tree, "LONG.md5"), "w") as long_list, \
     open(os.path.join(tree, "SHORT.md5"), "w") as short_list:
    made = 0
    for folder in range(folders):
        name = "d%03d" % folder
        os.makedirs(os.path.join(tree, name), exist_ok=True)
        for index in range(per_folder):
            if made == files:
                break
            relative = "%s/f%07d" % (name, made)
            content = (b"%d" % made * 16)[: 1 + made % 16]
            with open(os.path.join(tree, relative), "wb") as out:
                out.write(content)
            line = "%s  %s\n" % (hashlib.md5(content).hexdigest(), relative)
            long_list.write(line)
            if index < short_per_folder:
                short_list.write(line)
            made += 1
with open(stamp, "w") as out:
    out.write(str(files))
EOF
short_entries=$(wc -l < "$tree/SHORT.md5")
long_entries=$(wc -l < "$tree/LONG.md5")

echo "orlinde-cli check beside md5sum -c: $(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) processors," \
  "$runs timed runs per command, medians."
echo "Processor: $(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo 2> /dev/null | head -n 1)"
echo "Tree: $tree ($(findmnt -n -o FSTYPE -T "$tree"), rotational flag of its disk:" \
  "$(cat /sys/dev/block/$(findmnt -n -o MAJ:MIN -T "$tree" | tr -d ' ')/../queue/rotational 2> /dev/null ||
     cat /sys/dev/block/$(findmnt -n -o MAJ:MIN -T "$tree" | tr -d ' ')/queue/rotational 2> /dev/null || echo '?'))"

# Runs the cases: each argument is "LABEL|ORLINDE ARGS|LIST"; md5sum -c of the same list is
# the peer. Commands alternate, after one untimed run of each that also fills the page cache
# and proves that every entry matched.
"$python" - "$cli" "$tree" "$runs" \
  "check --jobs 1, $short_entries entries|--jobs 1|SHORT.md5" \
  "check, $short_entries entries||SHORT.md5" \
  "check, $long_entries entries||LONG.md5" << 'EOF'
import os, statistics, subprocess, sys, tempfile, time
cli, tree, runs = sys.argv[1], sys.argv[2], int(sys.argv[3])
cases = [argument.split("|") for argument in sys.argv[4:]]

class Failed(Exception):
    pass

def timed(command):
    # GNU time's own child: wait4 on a child forked by this interpreter would count the
    # interpreter's memory before the exec as the child's peak.
    with open(os.devnull, "wb") as null, tempfile.NamedTemporaryFile("r") as report:
        start = time.monotonic()
        child = subprocess.run(["/usr/bin/time", "-q", "-o", report.name, "-f", "%U %S %M"]
                               + command, cwd=tree, stdout=null, stderr=subprocess.PIPE)
        wall = time.monotonic() - start
        figures = report.read().split()
    if child.returncode != 0:
        lines = child.stderr.decode(errors="replace").strip().splitlines()
        raise Failed("exit %d: %s" % (child.returncode, lines[-1] if lines else ""))
    return wall, float(figures[-3]) + float(figures[-2]), int(figures[-1]) / 1024.0

row = "%-34s %8s %8s %9s   %8s %8s %9s   %6s %6s"
print(row % ("case", "wall s", "CPU s", "peak MiB", "md5sum", "CPU s", "peak MiB",
             "wall ×", "CPU ×"))
for label, options, listed in cases:
    commands = {
        "ours": [cli, "check"] + options.split() + [listed],
        "peer": ["md5sum", "-c", listed],
    }
    try:
        for command in commands.values():
            timed(command)
    except Failed as failure:
        print("%-34s %s" % (label, failure), flush=True)
        continue
    figures = {key: [] for key in commands}
    for run in range(runs):
        order = list(commands) if run % 2 == 0 else list(reversed(commands))
        for key in order:
            figures[key].append(timed(commands[key]))
    median = {key: [statistics.median(values[i] for values in figures[key]) for i in range(3)]
              for key in commands}
    ours, peer = median["ours"], median["peer"]
    print(row % (label, "%.3f" % ours[0], "%.3f" % ours[1], "%.1f" % ours[2],
                 "%.3f" % peer[0], "%.3f" % peer[1], "%.1f" % peer[2],
                 "%.2f" % (ours[0] / peer[0]), "%.2f" % (ours[1] / peer[1])), flush=True)
EOF
