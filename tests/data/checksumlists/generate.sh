#!/usr/bin/env bash
# Regenerates the checksum lists in this folder with the tools that write such lists on
# Debian: coreutils (sha256sum, sha1sum, md5sum, cksum), b3sum, rhash and hashdeep; iconv and
# sed only re-encode a list or change its line ends. Every listed file contains exactly its own name,
# so a test can recompute each digest from the path it parsed.
set -euo pipefail

for tool in sha256sum sha1sum md5sum cksum b3sum rhash hashdeep iconv sed; do
    command -v "$tool" >/dev/null || { echo "$tool is required" >&2; exit 1; }
done
# cksum learnt -a in coreutils 9.0.
cksum -a sha512 /dev/null >/dev/null 2>&1 || { echo "cksum -a needs coreutils 9.0 or later" >&2; exit 1; }

out=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
export LC_ALL=C.UTF-8

plain='a.txt'
spaced='sp ace.bin'
backslash='back\slash'
linefeed=$'line\nfeed'
carriage=$'car\rret'
unicode='ünïcödé.txt'
paren='(paren) = x'
lead=' lead'
for name in "$plain" "$spaced" "$backslash" "$linefeed" "$carriage" "$unicode" "$paren" "$lead"; do
    printf '%s' "$name" >"$name"
done

# GNU lines; names with a backslash, line feed or carriage return are escaped.
sha256sum -- "$plain" "$spaced" "$backslash" "$linefeed" "$carriage" "$unicode" "$paren" \
    "$lead" >"$out/SHA256SUMS"
# BSD tag lines, escaped ones included.
sha256sum --tag -- "$plain" "$backslash" "$linefeed" "$carriage" "$paren" "$lead" \
    >"$out/sha256-tag.txt"
# The " *" separator of binary mode.
md5sum --binary -- "$plain" "$spaced" "$backslash" >"$out/MD5SUMS"
# 64-digit digests; b3sum escapes backslashes and line feeds but not carriage returns, so
# that name is left out.
b3sum -- "$plain" "$spaced" "$backslash" "$linefeed" "$unicode" >"$out/b3sums.txt"
# cksum writes BSD tag lines.
cksum -a sha512 -- "$plain" "$unicode" "$paren" >"$out/cksum-sha512.txt"
# SFV with rhash's ";" header and per-file comment lines.
rhash --sfv -- "$plain" "$spaced" "$unicode" >"$out/checksums.sfv"
# CR LF line ends.
sha1sum -- "$plain" "$spaced" | sed 's/$/\r/' >"$out/SHA1SUMS.crlf"
# UTF-16: glibc's "UTF-16" writes a byte-order mark; "UTF-16BE" writes none.
sha256sum -- "$plain" "$unicode" | iconv -f UTF-8 -t UTF-16 >"$out/SHA256SUMS.utf16"
sha256sum -- "$plain" "$unicode" | iconv -f UTF-8 -t UTF-16BE >"$out/SHA256SUMS.utf16be"

# A small tree for the damage table of the check tests: every list names the same five files,
# each containing its own name; the test then removes one, changes one, puts a folder in
# place of one and adds one no list names.
tree="$out/tree"
mkdir -p "$tree"
mkdir "$work/tree" && cd "$work/tree"
mkdir sub
for name in keep.txt changed.txt missing.txt folder.txt sub/deep.txt; do
    printf '%s' "$name" >"$name"
done
files=(keep.txt changed.txt missing.txt folder.txt sub/deep.txt)
sha256sum -- "${files[@]}" >"$tree/SHA256SUMS"
sha256sum --tag -- "${files[@]}" >"$tree/sha256-tag.txt"
# A name that gives no algorithm: b3sum's 64-digit lines need -a.
b3sum -- "${files[@]}" >"$tree/digests.txt"
md5sum -- "${files[@]}" >"$tree/MD5SUMS"
cksum -a sha512 -- "${files[@]}" >"$tree/cksum-sha512.txt"
rhash --sfv -- "${files[@]}" >"$tree/rhash.sfv"
# Two tag lines per file, names padded to one width.
rhash --bsd --md5 --sha256 -- "${files[@]}" >"$tree/rhash-bsd.txt"
# hashdeep walks in no fixed order with several threads; -j0 is one.
hashdeep -j0 -c md5,sha256 -l -r . >"$tree/hashdeep-relative.txt"
hashdeep -j0 -c md5,sha256 -r "$PWD" >"$tree/hashdeep-absolute.txt"
# b3sum's line for a file whose name is eight hexadecimal digits, and a tag line of an
# algorithm no checker here supports: neither is an SFV line.
printf 'x' >0123abcd
{ b3sum -- 0123abcd; printf 'CRC32C (keep.txt) = 1234abcd\n'; } >"$tree/not-sfv.txt"
