#!/usr/bin/env bash
# check_package.sh DEB: tests a built Debian package. lintian must find no error; the package is
# unpacked into a scratch root, and from there both programs answer --version and --help, the
# manual pages pass the lint and render, and the bash completion offers the right words.
set -uo pipefail
deb=$(realpath "$1")
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(cd "$here/../.." && pwd)

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
root=$scratch/root
dpkg-deb -x "$deb" "$root"
project_version=$(sed -nE 's/^project\(quorvadel VERSION ([0-9.]+).*/\1/p' "$repo/CMakeLists.txt")

passed=0 failed=0 skipped=0
pass() { passed=$((passed + 1)); echo "PASS: $1"; }
fail() {
  failed=$((failed + 1))
  echo "FAIL: $1"
  shift
  [ $# -eq 0 ] || printf '  %s\n' "$@"
}
skip() { skipped=$((skipped + 1)); echo "SKIP: $1"; }

echo "== lintian"
lintian_status=0
lintian_output=$(lintian --fail-on error --display-info "$deb" 2>&1) || lintian_status=$?
# Run as root, lintian says so first; that line is not about the package.
lintian_output=$(grep -v 'running with root privileges' <<<"$lintian_output")
if [ "$lintian_status" -eq 0 ]; then pass "lintian reports no error${lintian_output:+ (tags below)}"
else fail "lintian reports errors (status $lintian_status)"; fi
[ -z "$lintian_output" ] || sed 's/^/  /' <<<"$lintian_output"

echo "== package contents"
for path in usr/bin/quorvadel usr/share/man/man1/quorvadel.1.gz \
  usr/share/bash-completion/completions/quorvadel usr/share/doc/quorvadel/copyright \
  usr/share/doc/quorvadel/changelog.Debian.gz; do
  if [ -e "$root/$path" ]; then pass "contains /$path"; else fail "lacks /$path"; fi
done
depends=$(dpkg-deb -f "$deb" Depends)
if [[ $depends == *libc6* ]]; then pass "Depends from dpkg-shlibdeps: $depends"
else fail "Depends does not name libc6" "$depends"; fi
name_version="$(dpkg-deb -f "$deb" Package) $(dpkg-deb -f "$deb" Version)"
if [ "$name_version" = "quorvadel $project_version-1" ]; then pass "package $name_version"
else fail "package $name_version, not quorvadel $project_version-1"; fi

output_and_status() {
  "$@" 2>&1
  echo "status $?"
}

# A command from the unpacked package: --version prints "NAME VERSION", --help a usage line
# first; both exit 0 and write nothing on stderr. An unknown option is a usage error: status 2, one
# line on stderr, nothing on stdout.
check_command_line() {
  local name=$1 program=$root/usr/bin/$1 out err status
  out=$("$program" --version 2>"$scratch/err"); status=$?; err=$(<"$scratch/err")
  if [ "$status" -eq 0 ] && [ "$out" = "$name $project_version" ] && [ -z "$err" ]; then
    pass "$name --version: $out"
  else
    fail "$name --version" "status $status, stdout '$out', stderr '$err'"
  fi

  out=$("$program" --help 2>"$scratch/err"); status=$?; err=$(<"$scratch/err")
  if [ "$status" -eq 0 ] && [[ $(head -n 1 <<<"$out") == "Usage: $name "* ]] && [ -z "$err" ]; then
    pass "$name --help: $(head -n 1 <<<"$out")"
  else
    fail "$name --help" "status $status, first line '$(head -n 1 <<<"$out")', stderr '$err'"
  fi

  # A short form that the help announces ("-h, --help") does what the long form does.
  local help=$out short long
  for short in -h -V; do
    long=--help && [ "$short" = -V ] && long=--version
    if ! grep -qE -- "(^|[[:space:]])$short(,|[[:space:]]*\|)" <<<"$help"; then
      skip "$name $short: its help does not announce it"
      continue
    fi
    if [ "$(output_and_status "$program" "$short")" = "$(output_and_status "$program" "$long")" ]
    then
      pass "$name $short: the same as $long"
    else
      fail "$name $short: not the same as $long"
    fi
  done

  out=$("$program" --no-such-option </dev/null 2>"$scratch/err"); status=$?; err=$(<"$scratch/err")
  if [ "$status" -eq 2 ] && [ -z "$out" ] && [ "$(wc -l <<<"$err")" -eq 1 ] && [ -n "$err" ]; then
    pass "$name --no-such-option: status 2, $err"
  else
    fail "$name --no-such-option" "status $status, stdout '$out', stderr '$err'"
  fi
}

echo "== the programs"
check_command_line quorvadel
if [ -e "$root/usr/bin/quorvadel-render" ]; then
  check_command_line quorvadel-render
  for path in usr/share/man/man1/quorvadel-render.1.gz \
    usr/share/bash-completion/completions/quorvadel-render; do
    if [ -e "$root/$path" ]; then pass "contains /$path"; else fail "lacks /$path"; fi
  done
else
  skip "quorvadel-render: this build has no such target, so the package does not contain it"
fi

backend=$root/usr/lib/cups/backend/quorvadel-pdf
if [ -e "$backend" ]; then
  mode=$(stat -c %a "$backend")
  line=$("$backend" 2>&1)
  if [ "$mode" = 700 ] && [[ $line == "direct quorvadel-pdf:/var/spool/quorvadel-pdf "* ]]; then
    pass "the CUPS backend is root's alone (0700) and answers lpinfo: $line"
  else
    fail "the CUPS backend" "mode $mode, discovery '$line'"
  fi
else
  fail "lacks /usr/lib/cups/backend/quorvadel-pdf"
fi

echo "== manual pages"
# Every command in the package has its page; the page's source in the repository and the
# installed page pass mandoc's lint and groff's warnings, and man renders it.
for program in "$root"/usr/bin/*; do
  name=${program##*/}
  page=$root/usr/share/man/man1/$name.1.gz
  [ -e "$page" ] || { fail "no manual page for $name"; continue; }
  lint=$(mandoc -T lint -W warning "$page" 2>&1)
  warnings=$(zcat "$page" | groff -ww -z -mandoc 2>&1)
  rendered=$(MANWIDTH=80 man -l "$page" 2>/dev/null)
  if [ -z "$lint$warnings" ] && grep -q '^SYNOPSIS' <<<"$rendered" \
    && grep -q '^EXIT STATUS' <<<"$rendered"; then
    pass "man $name: lint clean, renders $(wc -l <<<"$rendered") lines"
  else
    fail "man $name" "$lint" "$warnings"
  fi
done
for source in "$repo"/man/*.1; do
  lint=$(mandoc -T lint -W warning "$source" 2>&1)
  if [ -z "$lint" ]; then pass "mandoc lint: man/${source##*/}"
  else fail "mandoc lint: man/${source##*/}" "$lint"; fi
done

echo "== bash completion"
completion=$root/usr/share/bash-completion/completions/quorvadel
# A stand-in for `quorvadel --list-printers`, which the completion asks for the CUPS queues.
mkdir -p "$scratch/bin" "$scratch/cwd"
cat >"$scratch/bin/quorvadel" <<'STUB'
#!/bin/sh
[ "$1" = --list-printers ] || exit 2
printf 'device\t/dev/usb/lp0\tEPSON LX-350\twritable\n'
printf 'cups\tcups:office\tipp://localhost:631/printers/office\tidle, default\n'
printf 'cups\tcups:lab\tusb://EPSON/LX-350\tstopped\n'
printf 'default\t/dev/usb/lp0\tused without --printer\twritable\n'
STUB
chmod +x "$scratch/bin/quorvadel"
touch "$scratch/cwd/sheet.prn" "$scratch/cwd/sheet.pdf"

# LINE | the replies, sorted, space-separated ("(nospace)" last if no space is to follow)
completion_cases=(
  "quorvadel --pr|--printer= (nospace)"
  "quorvadel --l|--list-printers"
  "quorvadel --printer so|socket:// (nospace)"
  "quorvadel --printer socket:|// (nospace)"
  "quorvadel --printer cups:|lab office"
  "quorvadel --printer=cups:o|office"
  "quorvadel --printer sh|sheet.pdf sheet.prn"
  "quorvadel --printer c|cups: (nospace)"
  "quorvadel --timeout |"
  "quorvadel-render --paper |a4 fanfold letter"
  "quorvadel-render --model=2|24pin"
  "quorvadel-render --sm|--smooth"
  "quorvadel-render --ma|--max-pages= (nospace)"
  "quorvadel-render --top-of-form |"
  "quorvadel-render sheet.prn -o sh|sheet.pdf"
)
for case in "${completion_cases[@]}"; do
  line=${case%%|*} expected=${case#*|}
  got=$(cd "$scratch/cwd" && PATH="$scratch/bin:$PATH" \
    bash --norc --noprofile "$here/complete.bash" "$completion" "$line" 2>&1 | paste -sd ' ')
  if [ "$got" = "$expected" ]; then pass "complete '$line' -> '$got'"
  else fail "complete '$line'" "expected '$expected'" "got      '$got'"; fi
done

# The packaged program itself with a CUPS server that cannot be reached: no queue is offered,
# and the completion does not hang.
got=$(cd "$scratch/cwd" && CUPS_SERVER=127.0.0.1:1 timeout 10 \
  bash --norc --noprofile "$here/complete.bash" "$completion" \
  "$root/usr/bin/quorvadel --printer cups:" 2>&1)
status=$?
if [ "$status" -eq 0 ] && [ -z "$got" ]; then pass "complete 'cups:' with no CUPS server: nothing"
else fail "complete 'cups:' with no CUPS server" "status $status, got '$got'"; fi

if [ -e "$root/usr/share/bash-completion/completions/quorvadel-render" ]; then
  got=$(bash --norc --noprofile -c 'source /usr/share/bash-completion/bash_completion
    source "$1" && complete -p quorvadel-render' _ \
    "$root/usr/share/bash-completion/completions/quorvadel-render" 2>&1)
  if [[ $got == *_quorvadel_render* ]]; then pass "the quorvadel-render completion file loads it"
  else fail "the quorvadel-render completion file" "$got"; fi
fi

echo "$passed passed, $failed failed, $skipped skipped"
[ "$failed" -eq 0 ]
