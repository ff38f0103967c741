#!/usr/bin/env bash
# Assembles the Octave package hfw-<version>.tar.gz from this repository.
#
#   scripts/make_package.sh [output-folder]     (default: the current folder)
#
# The version is the project's version in CMakeLists.txt. The package holds
# the C++ sources and their CMake build (run by pkg install on the user's
# machine, see packaging/src/Makefile), the toolbox M-files and the
# help texts of the blocks. Install it in Octave with:  pkg install hfw-<version>.tar.gz
set -euo pipefail

repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
outdir="$(mkdir -p "${1:-.}" && cd "${1:-.}" && pwd)"

version="$(sed -n 's/^project(hfw VERSION \([0-9][0-9.]*\).*/\1/p' "$repo/CMakeLists.txt")"
if [[ -z "$version" ]]; then
  echo "make_package: no 'project(hfw VERSION x.y.z' line in CMakeLists.txt" >&2
  exit 1
fi
# A fixed date makes the tarball's DESCRIPTION reproducible when asked for.
if [[ -n "${SOURCE_DATE_EPOCH:-}" ]]; then
  date="$(date -u -d "@$SOURCE_DATE_EPOCH" +%Y-%m-%d)"
else
  date="$(date -u +%Y-%m-%d)"
fi

stage="$(mktemp -d)"
trap 'rm -rf "$stage"' EXIT
pkg="$stage/hfw-$version"
mkdir -p "$pkg/inst" "$pkg/src" "$pkg/mexhelp"

sed -e "s/@VERSION@/$version/" -e "s/@DATE@/$date/" "$repo/packaging/DESCRIPTION.in" > "$pkg/DESCRIPTION"
cp "$repo/packaging/COPYING" "$repo/packaging/post_install.m" "$pkg/"
# The index lists every block that has an adapter (one line each).
blocks="$(cd "$repo/src" && ls -- */hfw*.mex.cpp | sed 's|^.*/\(.*\)\.mex\.cpp$| \1|' | sort)"
awk -v blocks="$blocks" '$0 == "@BLOCKS@" { print blocks; next } { print }' \
  "$repo/packaging/INDEX.in" > "$pkg/INDEX"
cp "$repo/packaging/mexhelp/"hfw*.m "$pkg/mexhelp/"
mkdir -p "$pkg/inst/private"
cp "$repo/toolbox/"*.m "$pkg/inst/"
cp "$repo/toolbox/private/"*.m "$pkg/inst/private/"
cp "$repo/packaging/src/Makefile" "$pkg/src/"
# The project's CMake build, which the Makefile runs: its top file and
# modules, the sources (every file of src/: the build decides what to
# compile) and the program that writes the toolbox's table of the link
# configuration. Without cli/CMakeLists.txt the build makes no native runner.
proj="$pkg/src/hfw"
mkdir -p "$proj/cli"
cp "$repo/CMakeLists.txt" "$proj/"
cp "$repo/cli/emit_config_fields.cpp" "$proj/cli/"
(cd "$repo" && find cmake include src -type f ! -name '*.o' ! -name '*~' -print0 |
   xargs -0 -r cp --parents -t "$proj")

# Every block's adapter needs its help text, and the other way round.
for a in "$proj/src/"*/hfw*.mex.cpp; do
  name="$(basename "$a" .mex.cpp)"
  if [[ ! -f "$pkg/mexhelp/$name.m" ]]; then
    echo "make_package: no help text packaging/mexhelp/$name.m for $name" >&2
    exit 1
  fi
done

tarball="$outdir/hfw-$version.tar.gz"
tar --sort=name --owner=0 --group=0 --numeric-owner --mtime="@${SOURCE_DATE_EPOCH:-0}" \
    -C "$stage" -cf - "hfw-$version" | gzip -n -9 > "$tarball"
echo "$tarball"
