#!/usr/bin/env bash
# Installs the current build into a prefix inside the build tree, moves the
# installed tree elsewhere (so nothing may point back at the build tree or at
# the first prefix), then builds and runs programs against that copy alone:
#   - docs/examples/hello through find_package(runtime) and runtime::runtime;
#   - the same program and docs/examples/api_example.c through pkg-config.
# Every run's standard output is compared byte for byte, CR LF line ends
# included; standard error must be empty and the exit status 0.
#
# Usage: run_install_test.sh SOURCE_DIR BUILD_DIR WORK_DIR CMAKE GENERATOR CC SANITIZE
set -euo pipefail
source_dir=$1 build_dir=$2 work=$3 cmake=$4 generator=$5 cc=$6 sanitize=$7

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# Consumers of a sanitized library must be compiled and linked the same way.
san_flags=""
case "$sanitize" in ON|on|1|TRUE|true|YES|yes) san_flags="-fsanitize=address,undefined" ;; esac

rm -rf "$work"
mkdir -p "$work"
"$cmake" --install "$build_dir" --prefix "$work/prefix" >"$work/install.log"

# What must be installed; the library directory may be lib or lib64.
libdir=$(cd "$work/prefix" && dirname "$(find . -name libruntime.a | head -n 1)")
libdir=${libdir#./}
for f in "$libdir/libruntime.a" include/runtime.h "$libdir/pkgconfig/runtime.pc" \
         "$libdir/cmake/runtime/runtimeConfig.cmake" "$libdir/cmake/runtime/runtimeConfigVersion.cmake" \
         "$libdir/cmake/runtime/runtimeTargets.cmake"; do
  [ -f "$work/prefix/$f" ] || fail "not installed: $f"
done
# Only the archive may carry build paths (as debug information); the text
# files must name neither the source tree, nor the build tree, nor the prefix.
while IFS= read -r -d '' f; do
  for dir in "$source_dir" "$build_dir" "$work/prefix"; do
    if grep -qF "$dir" "$f"; then fail "$f mentions $dir"; fi
  done
done < <(find "$work/prefix" -type f ! -name '*.a' -print0)
grep -q 'INTERFACE_LINK_LIBRARIES "m"' "$work/prefix/$libdir/cmake/runtime/runtimeTargets.cmake" ||
  fail "the exported target does not carry the math library"

mv "$work/prefix" "$work/moved"
prefix="$work/moved"

# Runs a program in its own folder with the given standard input and
# compares its standard output with the expected bytes in a file.
check_run() {
  local name=$1 program=$2 stdin_file=$3 expected_file=$4
  local dir="$work/run-$name"
  mkdir -p "$dir"
  local status=0
  (cd "$dir" && "$program" <"$stdin_file" >"$dir/stdout" 2>"$dir/stderr") || status=$?
  [ "$status" -eq 0 ] || fail "$name: exit status $status"
  [ -s "$dir/stderr" ] && fail "$name: standard error: $(cat "$dir/stderr")"
  if ! cmp -s "$dir/stdout" "$expected_file"; then
    fail "$name: standard output differs"
    echo "expected:" >&2; od -c "$expected_file" >&2
    echo "actual:" >&2; od -c "$dir/stdout" >&2
  fi
  return 0
}

printf 'hello         42\r\n' >"$work/hello.expected"

# 1. CMake consumer.
if "$cmake" -S "$source_dir/docs/examples/hello" -B "$work/hello-build" -G "$generator" \
      -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER="$cc" -DCMAKE_PREFIX_PATH="$prefix" \
      -DCMAKE_C_FLAGS="$san_flags" -DCMAKE_EXE_LINKER_FLAGS="$san_flags" >"$work/hello-configure.log" 2>&1 &&
   "$cmake" --build "$work/hello-build" >"$work/hello-build.log" 2>&1; then
  grep -qF "$prefix/" "$work/hello-build/CMakeCache.txt" || fail "find_package did not find the installed copy"
  check_run hello-cmake "$work/hello-build/hello" /dev/null "$work/hello.expected"
else
  fail "the CMake consumer does not build"; cat "$work"/hello-*.log >&2
fi

# 2. pkg-config consumers: the hello program and the interface example.
if command -v pkg-config >/dev/null; then
  read -r -a pc_flags < <(PKG_CONFIG_PATH="$prefix/$libdir/pkgconfig" pkg-config --cflags --libs runtime)
else
  echo "pkg-config not found: linking with explicit flags instead" >&2
  pc_flags=(-I"$prefix/include" -L"$prefix/$libdir" -lruntime -lstdc++ -lm)
fi
examples="$source_dir/docs/examples"
# shellcheck disable=SC2086
if "$cc" -Wall -Wextra -Werror $san_flags "$examples/hello/main.c" "${pc_flags[@]}" -o "$work/hello-pc" 2>"$work/hello-pc.log"; then
  check_run hello-pkg-config "$work/hello-pc" /dev/null "$work/hello.expected"
else
  fail "hello does not build with pkg-config"; cat "$work/hello-pc.log" >&2
fi
# shellcheck disable=SC2086
if "$cc" -Wall -Wextra -Werror $san_flags "$examples/api_example.c" "${pc_flags[@]}" -o "$work/api-example" 2>"$work/api-example.log"; then
  check_run api-example "$work/api-example" "$examples/api_example.stdin" "$examples/api_example.expected"
else
  fail "api_example.c does not build"; cat "$work/api-example.log" >&2
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures failure(s)" >&2
  exit 1
fi
echo "installed copy: CMake and pkg-config consumers build and run"
