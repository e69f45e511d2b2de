#!/usr/bin/env bash
# The programs' start-up: the math library is loaded only by a program that
# calls its functions. Loading it costs every run about a third of a
# megabyte of resident memory, so a stray call that brings it back (or a
# link that records it regardless) fails here.
#   check_needed.sh BIN_DIR
set -euo pipefail
bin="${1:?usage: check_needed.sh BIN_DIR}"
status=0
needs_math() { readelf -d "$bin/$1" | grep -q 'NEEDED.*\[libm\.so'; }
for program in vestor brask podstring lunet; do
  if needs_math "$program"; then
    echo "$program loads the math library without calling it" >&2
    status=1
  fi
done
# tavrin's complex intrinsics do call it: the check itself must see that.
if ! needs_math tavrin; then
  echo "tavrin does not record the math library it calls" >&2
  status=1
fi
exit $status
