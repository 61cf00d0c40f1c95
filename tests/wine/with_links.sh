#!/bin/sh
# Runs a test exe with TARNIVEX_TEST_LINKS naming (as Z:\...) a folder of links planted where
# the kept files go, as another program of the user's could plant them: Windows programs under
# Wine cannot make a link themselves (CreateSymbolicLinkW succeeds and makes nothing), and Wine
# takes a link of the system's for one of Windows'. Removed afterwards.
#   with_links.sh WINE64 TEST.exe [ARGS...]
set -eu
base=$(mktemp -d /tmp/tarnivex-links.XXXXXX)
trap 'rm -rf "$base"' EXIT
mkdir -p "$base/elsewhere" "$base/linked-folder" "$base/linked-files/Tarnivex"
# What a link leads to: files the program must never read nor write.
printf '%s' '{"version":1,"notes":[{"workbook":"C:\\Users\\x\\Velmora.xlsm","calculation":"automatic","events":true,"put_back":["calculation","events"],"started":1}]}' \
  >"$base/elsewhere/settings-note.json"
printf '%s' 'not to be read' >"$base/elsewhere/kept-answers.json"
# The folder itself a link; each file a link in a plain folder.
ln -s "$base/elsewhere" "$base/linked-folder/Tarnivex"
ln -s "$base/elsewhere/settings-note.json" "$base/linked-files/Tarnivex/settings-note.json"
ln -s "$base/elsewhere/kept-answers.json" "$base/linked-files/Tarnivex/kept-answers.json"
wine=$1
shift
TARNIVEX_TEST_LINKS="Z:$(printf '%s' "$base" | tr / '\\')" "$wine" "$@"
