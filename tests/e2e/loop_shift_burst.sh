#!/usr/bin/env bash
# Home, Shift+Right, Shift+Right, Ctrl+Insert sent as one burst copy "ab":
# each key is handled with its own Shift.
source "$(dirname "$0")/lib.bash"

start_interactive
keys 'ab'
wait_for ">>> ab" 30
keys Home S-Right S-Right C-IC
# Paste it at the end: the line becomes abab.
keys End S-IC Enter
wait_for "name 'abab' is not defined" 30
keys Escape
[[ "$(wait_exit 30)" == 0 ]] || fail "exit code"
echo "ok"
