#!/usr/bin/env bash
# Rebuilds the seed corpora in corpus/ from the checksum-list fixtures in tests/data and from
# the cases the services' documentation singles out. Each target's input starts with its
# header bytes (see the comment at the top of the target).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
fixtures="$here/../data/checksumlists"
corpus="$here/corpus"

seed() {  # seed TARGET NAME HEADER-PRINTF CONTENT-FILE
    mkdir -p "$corpus/$1"
    { printf "$3"; cat "$4"; } >"$corpus/$1/$2"
}
text() {  # text TARGET NAME HEADER-PRINTF CONTENT-PRINTF
    mkdir -p "$corpus/$1"
    { printf "$3"; printf "$4" "${@:5}"; } >"$corpus/$1/$2"
}

rm -rf "$corpus/ChecksumListLineFuzzer" "$corpus/ChecksumListLoadFuzzer" \
    "$corpus/ListedPathFuzzer" "$corpus/UTF16ScoreFuzzer"

d32=d41d8cd98f00b204e9800998ecf8427e
d64=e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855
c8=cbf43926

# Line processor: every fixture with no preference and with the SHA-256 and BLAKE3 hints
# (header 4 and 7), the UTF-16 fixture as raw code units (header 0x10), and the edge cases.
for file in "$fixtures"/*; do
    name=$(basename "$file")
    [ "$name" = generate.sh ] || [ -d "$file" ] && continue
    seed ChecksumListLineFuzzer "$name" '\x00' "$file"
done
# The lists of the damage table, hashdeep's among them.
for file in "$fixtures"/tree/*; do
    seed ChecksumListLineFuzzer "tree-$(basename "$file")" '\x00' "$file"
done
seed ChecksumListLineFuzzer SHA256SUMS.sha256 '\x04' "$fixtures/SHA256SUMS"
seed ChecksumListLineFuzzer b3sums.blake3 '\x07' "$fixtures/b3sums.txt"
seed ChecksumListLineFuzzer SHA256SUMS.utf16.units '\x10' "$fixtures/SHA256SUMS.utf16"
text ChecksumListLineFuzzer bsd-edges '\x00' "SHA256 (a) = b) = $d64\nsha-256 (a.txt) = 0X${d64^^}\nSHA256(a.txt)= $d64\nMD5 (a.txt) = ${d64:0:40}\n"
text ChecksumListLineFuzzer gnu-separators '\x00' "$d32  a.txt\n$d32 *a.txt\n$d32\t*a.txt\n$d32\ta.txt\n$d32 a.txt\n$d32   a.txt\n"
text ChecksumListLineFuzzer gnu-escapes '\x00' '\\%s  a\\nb\n\\%s  a\\\\b\n\\%s  a\\xb\n\\%s  a\\\n' $d32 $d32 $d32 $d32
text ChecksumListLineFuzzer comments-and-sfv '\x00' ";\n  \n  ; x\n# $c8\n; $c8\nfile name.bin $c8\nf 0x${c8^^}\n$c8\n"
text ChecksumListLineFuzzer ambiguous '\x00' "$d64  a\n$d64\n \t$d64\r\n$d64  $c8\n"
text ChecksumListLineFuzzer unknown-tags '\x00' "CRC32C (a) = $c8\nSHA3-256 (a) = $d64\n\\\\BLAKE2b (a) = $d64\nMD5 (a) = $c8\n"
text ChecksumListLineFuzzer pasted-gnu-is-bare '\x04' "$d32  $c8"
text ChecksumListLineFuzzer bom-lines '\x00' '\xef\xbb\xbf%s  a\n\xef\xbb\xbf%s  b\n' $d32 $d32

# Loader: every fixture under the name that gives it its hint (header byte 0, bits 0-2) and
# two chunk seeds; then lists that reach the limits once repeated (header byte 1).
load_name() {
    case "$1" in
        SHA256SUMS*) echo 1 ;; b3sums.txt) echo 2 ;; MD5SUMS) echo 3 ;; checksums.sfv) echo 4 ;;
        cksum-sha512.txt) echo 5 ;; *) echo 0 ;;
    esac
}
for file in "$fixtures"/*; do
    name=$(basename "$file")
    [ "$name" = generate.sh ] || [ -d "$file" ] && continue
    index=$(load_name "$name")
    seed ChecksumListLoadFuzzer "$name" "\\x$(printf %02x "$index")\\x00" "$file"
    seed ChecksumListLoadFuzzer "$name.chunked" "\\x$(printf %02x $((index | 0x58)))\\x00" "$file"
done
for file in "$fixtures"/tree/*; do
    seed ChecksumListLoadFuzzer "tree-$(basename "$file")" '\x00\x00' "$file"
done
text ChecksumListLoadFuzzer hashdeep-columns '\x00\x00' "%%%%%%%% HASHDEEP-1.0\n%%%%%%%% size,md5,tiger,filename\n## x\n1,$d32,${d64:0:48},a,b\nx,$d32,,c\n%%%%%%%% size,crc32,filename\n2,$c8,d\n"
text ChecksumListLoadFuzzer crlf-split '\x18\x00' "f $c8\r\ng $c8\r\r\nh $c8\n\r"
text ChecksumListLoadFuzzer utf16le-no-mark '\x08\x00' 'f\x00 \x00c\x00b\x00f\x004\x003\x009\x002\x006\x00\r\x00\n\x00'
text ChecksumListLoadFuzzer utf16be-no-mark '\x08\x00' '\x00f\x00 \x00c\x00b\x00f\x004\x003\x009\x002\x006\x00\n'
text ChecksumListLoadFuzzer utf16-odd-length '\x00\x00' '\xff\xfea\x00b'
text ChecksumListLoadFuzzer utf16-lone-surrogate '\x00\x00' '\xff\xfea\x00\x00\xd8b\x00'
text ChecksumListLoadFuzzer utf16-reversed-mark '\x00\x00' '\x00\x00\xfe\xff'
# A byte-order mark alone on a later line is a character of that line, not a blank.
text ChecksumListLoadFuzzer bom-on-a-later-line '\x18\x00' 'h cbf0\nX:g\r92 c/bf432\n69\r\rh cbf4392>\n\xef\xbb\xbf\r'
text ChecksumListLoadFuzzer utf8-invalid '\x00\x00' "f $c8\n\xc0\xaf\n"
text ChecksumListLoadFuzzer latin1-names '\x01\x00' "$d64  caf\xe9.txt\nSHA256 (na\xefve) = $d64\n\xe9t\xe9 $c8\n# r\xe9sum\xe9\ncaf\xe9.txt ${c8:1}\n"
text ChecksumListLoadFuzzer latin1-then-binary '\x00\x00' "caf\xe9 $c8\n\xe9\x01\x02\x03\xff\n"
text ChecksumListLoadFuzzer too-many-lines '\x00\xfe' '\n'
text ChecksumListLoadFuzzer line-too-long '\x00\xfe' 'a'
text ChecksumListLoadFuzzer utf16-line-too-long '\x00\xfe' '\xff\xfea\x00'
text ChecksumListLoadFuzzer too-many-entries '\x20\xfe' "x $c8\n"
# CR as the last byte of the detection prefix, LF as the first of the next read.
text ChecksumListLoadFuzzer past-the-prefix '\x10\xff' '\n#\r'

# Paths: the names the fixtures list, then every kind of link in the prepared tree, each
# root spelling and the direct containment test (header bits 0-1 and 3).
sed -e 's/^\\\{0,1\}[0-9a-f]*  //' "$fixtures/SHA256SUMS" | while IFS= read -r name; do
    text ListedPathFuzzer "listed-$(printf %s "$name" | od -An -tx1 | tr -d ' \n' | cut -c1-24)" '\x00' "%s" "$name"
done
index=0
for path in a.txt in-link/file.txt in-abs/sub/deep.bin chain/deep.bin file-link out-link/secret \
    out-abs/secret out-file sibling/x out-and-back loop1 self/x dangling dangling-out/x \
    dangling-up up/root/a.txt dot/a.txt slash/etc/hosts through-file dir/back/outside/secret \
    dir/parent/a.txt dir/rel-in dir/sub/out 'win\dir\x.bin' 'back\slash' 'C:\data\x.bin' c:/x C: \
    ../x . sub/.. sub/../../x a/../b ./a//b '\x' '..\x' /etc/hosts; do
    header=$(printf '\\x%02x' $((index % 4 | (index % 5 == 4 ? 8 : 0))))
    text ListedPathFuzzer "path-$index" "$header" "%s" "$path"
    index=$((index + 1))
done
text ListedPathFuzzer nul '\x00' 'a\x00b'
text ListedPathFuzzer lone-surrogate '\x04' 'a\x00\x00\xd8'
text ListedPathFuzzer kept-byte '\x04' 'c\x00a\x00f\x00\xe9\xdc.\x00t\x00x\x00t\x00'

# UTF-16 score: every fixture as it is, and the documented scores.
for file in "$fixtures"/*; do
    name=$(basename "$file")
    [ "$name" = generate.sh ] || [ -d "$file" ] && continue
    seed UTF16ScoreFuzzer "$name" '' "$file"
done
text UTF16ScoreFuzzer le-a '' '\x41\x00'
text UTF16ScoreFuzzer be-a '' '\x00\x41'
text UTF16ScoreFuzzer tie '' '\x00\x00\x41\x42'
text UTF16ScoreFuzzer surrogates '' '\x00\xd8\x00\xdc\x00\xd8\x09\x00\x00\xd8\x00\xd8\x00\xdc\x00\xdc\x00\xd8'
