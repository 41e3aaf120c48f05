#!/usr/bin/env bash
# Five lines pasted at once (137 bytes), with and without bracketed paste:
# every line reaches the interpreter and runs.
source "$(dirname "$0")/lib.bash"

PASTE="ns = ['ana', 'bia', 'caio']
total = sum(len(n) for n in ns)
print('total:', total)
ms = 'colagem inteira'
print(ms.upper(), len(ns) * 2)
"
[[ ${#PASTE} == 137 ]] || { echo "the paste is ${#PASTE} bytes"; exit 1; }

start_interactive
tmux -L "$SOCK" set-buffer -b cola -- "$PASTE"
tmux -L "$SOCK" paste-buffer -p -b cola -t e2e
wait_for "COLAGEM INTEIRA 6" 60
screen | grep -qxF "total: 10" || fail "a middle line was lost"

# The same pasted as plain keys (a terminal without bracketed paste).
keys 'print(0)' Enter
wait_for ">>> print(0)" 30
tmux -L "$SOCK" set-buffer -b cola -- "${PASTE//\* 2/* 3}"
tmux -L "$SOCK" paste-buffer -b cola -t e2e
wait_for "COLAGEM INTEIRA 9" 60
keys Escape
[[ "$(wait_exit 30)" == 0 ]] || fail "exit code"
echo "ok"
