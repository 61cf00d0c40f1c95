#!/usr/bin/env bash
# The manual pages rendered as man renders them for a reader, each under its own locale,
# with every groff warning on: no warning may be printed (a Japanese line groff cannot
# break, a character no font has). With a MANPATH root, `man -L ja tarnivex` must find the
# Japanese page there. The Japanese page, read at 80 columns, must break where Japanese may
# break (manual_ja.py).
# usage: check_manual.sh EN-PAGE JA-PAGE [MAN-ROOT]
set -euo pipefail
en=$1 ja=$2 root=${3:-}
failures=0
render() {  # locale, what, man arguments...
  local locale=$1 what=$2; shift 2
  local out err
  out=$(mktemp) err=$(mktemp)
  if ! LANG=$locale LC_ALL=$locale MANWIDTH=80 man --warnings "$@" >"$out" 2>"$err"; then
    echo "FAIL $what: man failed"; cat "$err"; failures=$((failures + 1))
  elif [ -s "$err" ]; then
    echo "FAIL $what: warnings"; cat "$err"; failures=$((failures + 1))
  elif ! grep -q "$expect" "$out"; then
    echo "FAIL $what: no \"$expect\" in"; head -5 "$out"; failures=$((failures + 1))
  elif [ "$locale" = ja_JP.UTF-8 ] && ! python3 "$(dirname "$0")/manual_ja.py" <"$out"; then
    echo "FAIL $what: lines broken where Japanese does not break"; failures=$((failures + 1))
  else
    echo "ok   $what: $(wc -l <"$out") lines, no warning"
  fi
  rm -f "$out" "$err"
}
# grep -q would stop reading early, and locale -a, cut off, would fail the pipe (pipefail).
locale -a | grep -i '^ja_JP.utf8$' >/dev/null || { echo "FAIL no ja_JP.UTF-8 locale (locales-all)"; exit 1; }
expect=DESCRIPTION render C.UTF-8 "the English page" -l "$en"
expect=説明 render ja_JP.UTF-8 "the Japanese page" -l "$ja"
if ! groff -K utf8 -Tutf8 -mandoc -ww -z "$ja" 2>&1 | { ! grep .; }; then
  echo "FAIL groff -ww warns on the Japanese page"; failures=$((failures + 1))
fi
if [ -n "$root" ]; then
  # MANPATH, not -M: man looks in a path's language folders (ja/man1) only for the former.
  export MANPATH="$root/usr/share/man"
  expect=説明 render ja_JP.UTF-8 "man -L ja tarnivex from the package" -L ja tarnivex
fi

[ "$failures" -eq 0 ]
