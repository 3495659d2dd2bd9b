#!/usr/bin/env bash
# Prints the known answers of tests/core/BLAKE3Test.cpp. The digests come from b3sum, an
# independent BLAKE3 implementation; python3 only produces the input bytes (byte i is i mod 251).
set -euo pipefail

command -v b3sum >/dev/null || { echo "b3sum is required" >&2; exit 1; }

lengths=(0 1 63 64 65 127 128 129 1023 1024 1025 2048 2049 3072 3073 4096 4097 5120 5121 6144
         6145 7168 7169 8192 8193 16384 31744 102400)
# Chunk-tree boundaries: just below, at and just above 2^k chunks.
for k in $(seq 0 10); do
    size=$((1024 << k))
    lengths+=($((size - 1)) "$size" $((size + 1)))
done

pattern() {
    python3 -c 'import sys
n = int(sys.argv[1])
sys.stdout.buffer.write(bytes(i % 251 for i in range(n)))' "$1"
}

echo "// knownDigests"
printf '%s\n' "${lengths[@]}" | sort -n -u | while read -r length; do
    digest=$(pattern "$length" | b3sum --no-names)
    printf '    {%s, "%s"},\n' "$length" "$digest"
done

# 128 bytes of extended output of a one-block input: the full 16 output words of its root
# compression with block counters 0 and 1.
echo "// rootBlockOutput"
pattern 63 | b3sum --no-names --length 128 | fold -w 64 | sed 's/.*/    "&"/'
