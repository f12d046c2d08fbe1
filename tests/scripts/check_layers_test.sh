#!/usr/bin/env bash
# The layering check finds a system header outside the system layer, an include that points
# upward and I/O in a pure layer, and passes a tree that keeps the rule.
#   check_layers_test.sh PATH_TO_CHECK_LAYERS
set -u
check=$1
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
failures=0
expect() {
  local want=$1 label=$2 output status
  output=$(bash "$check" "$tree" 2>&1)
  status=$?
  if [ "$want" = pass ] && [ "$status" -ne 0 ]; then
    echo "FAIL $label: $output"
    failures=$((failures + 1))
  elif [ "$want" = fail ] && [ "$status" -eq 0 ]; then
    echo "FAIL $label: the check passed"
    failures=$((failures + 1))
  fi
}

mkdir -p "$tree"/{base,console,printer,app,posix,cli,page}
printf '#include <cstdint>\n#include "base/run_time_error.h"\n' >"$tree/console/a.cpp"
printf '#include <cstdio>\nvoid f(char* t) { std::snprintf(t, 4, "%%d", 1); }  // not printf(\n' \
  >"$tree/base/decimal.cpp"
printf '#include <fstream>\n#include <thread>\nstd::FILE* f = std::fopen("x", "r");\n' \
  >"$tree/posix/file.cpp"
printf '#include <unistd.h>\n#include "console/a.h"\n#include "printer/b.h"\n' >"$tree/posix/b.cpp"
printf '#include <sys/wait.h>\n#include "posix/b.h"\n#include "app/c.h"\n' >"$tree/cli/c.cpp"
expect pass "a tree that keeps the rule"

printf '#include <poll.h>\n' >"$tree/app/d.cpp"
expect fail "a system header in app/"
rm "$tree/app/d.cpp"

printf '#include <sys/ioctl.h>\n' >"$tree/console/e.h"
expect fail "a sys/ header in console/"
rm "$tree/console/e.h"

printf '#include "posix/b.h"\n' >"$tree/printer/f.cpp"
expect fail "printer/ including from posix/"
rm "$tree/printer/f.cpp"

printf '#include "app/c.h"\n' >"$tree/console/g.cpp"
expect fail "console/ including from app/"
rm "$tree/console/g.cpp"

for io in '#include <fstream>' '#include <thread>' '#include <iostream>' \
  'std::FILE* out = nullptr;' '  std::fprintf(stderr, "x");' 'auto f = fopen("x", "w");' \
  'std::puts("x");' 'fwrite(p, 1, n, out);'; do
  for layer in base page; do
    printf '%s\n' "$io" >"$tree/$layer/io.cpp"
    expect fail "$io in $layer/"
    rm "$tree/$layer/io.cpp"
  done
done

expect pass "the tree once the breaches are gone"
[ "$failures" -eq 0 ] && echo "check-layers: all cases as expected"
exit "$failures"
