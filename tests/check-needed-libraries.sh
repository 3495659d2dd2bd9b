#!/usr/bin/env bash
# Usage: check-needed-libraries.sh READELF PROGRAM...
#
# Fails naming every NEEDED entry of a PROGRAM's dynamic section that the command line and the
# layers below the model must do without: Qt and what Qt brings (ICU, glib, pcre2), and OpenSSL,
# which is loaded with dlopen only when an algorithm needs it.
set -uo pipefail

if [ $# -lt 2 ]; then
  echo "usage: $0 READELF PROGRAM..." >&2
  exit 2
fi
readelf=$1
shift

# The kind of library a NEEDED name is, or nothing when the programs may link it.
forbidden_kind() {
  case $1 in
    libQt*) echo "Qt" ;;
    libicu*) echo "ICU" ;;
    libglib-2.0.so* | libgobject-2.0.so* | libgio-2.0.so* | libgmodule-2.0.so* | libgthread-2.0.so*)
      echo "glib" ;;
    libpcre2-*) echo "pcre2" ;;
    libcrypto.so* | libssl.so*) echo "OpenSSL, which must be loaded with dlopen" ;;
  esac
}

failed=0
for program in "$@"; do
  if ! dynamic=$("$readelf" -d "$program" 2>&1); then
    echo "$program: $readelf -d failed: $dynamic" >&2
    failed=1
    continue
  fi
  # GNU readelf and llvm-readelf both write: ... (NEEDED) ... Shared library: [libname.so.N]
  while read -r library; do
    kind=$(forbidden_kind "$library")
    if [ -n "$kind" ]; then
      echo "$program links $library ($kind)" >&2
      failed=1
    fi
  done < <(sed -n 's/.*NEEDED.*Shared library: \[\(.*\)\].*/\1/p' <<<"$dynamic")
done
exit $failed
