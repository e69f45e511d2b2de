#!/usr/bin/env bash
# Fails when a tracked C or C++ file of the project is not formatted as
# .clang-format says. Run from anywhere: ./tests/format/check_format.sh
set -euo pipefail
cd "$(dirname "$0")/../.."
if ! command -v clang-format >/dev/null; then
  echo "clang-format is missing: scripts/setup installs it" >&2
  exit 1
fi
mapfile -t files < <(git ls-files 'runtime/*.cpp' 'runtime/*.h' 'programs/*.cpp' 'tests/*.cpp' 'tests/*.h' \
                                  'bench/*.cpp' 'bench/*.h' 'fuzz/*.cpp' 'fuzz/*.h' 'docs/examples/*.c' 'docs/examples/*.cpp')
clang-format --dry-run --Werror "${files[@]}"
echo "${#files[@]} files formatted"
