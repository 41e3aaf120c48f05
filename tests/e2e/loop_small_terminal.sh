#!/usr/bin/env bash
# An 80 x 24 terminal shows the rows around the cursor: the line above the
# prompt stays in sight. A resize repaints the whole view, and a terminal
# narrower than 80 columns is told on leaving.
source "$(dirname "$0")/lib.bash"

PANE_ROWS=24 start_interactive
keys 'for i in range(30): print("linha", i)' Enter
sleep 0.3
keys Enter
wait_for "linha 29" 30
keys F10  # cuts the speech short, so that the prompt comes
for ((i = 0; i < 200; i++)); do [[ "$(row 24)" == ">>>" ]] && break; sleep 0.05; done
[[ "$(row 24)" == ">>>" ]] || fail "the prompt is not on the last row"
[[ "$(row 23)" == "linha 29" ]] || fail "the line above the prompt is not shown"

# 100x30 shows the whole grid; 20x5 a corner of it around the cursor; back
# at 100x30 every row is there again at once.
resize() { tmux -L "$SOCK" resize-window -t e2e -x "$1" -y "$2"; }
resize 100 30
wait_for "linha 6" 30
keys F10
for ((i = 0; i < 200; i++)); do [[ "$(row 25)" == ">>>" ]] && break; sleep 0.05; done
before="$(screen | head -25)"
resize 20 5
for ((i = 0; i < 200; i++)); do [[ "$(row 5)" == ">>>" ]] && break; sleep 0.05; done
[[ "$(row 5)" == ">>>" ]] || fail "the cursor's row is not in the small view"
[[ "$(row 4)" == "linha 29" ]] || fail "small view"
resize 100 30
for ((i = 0; i < 200; i++)); do [[ "$(screen | head -25)" == "$before" ]] && break; sleep 0.05; done
[[ "$(screen | head -25)" == "$before" ]] || fail "rows missing after the resize"
resize 20 5
sleep 0.3
resize 80 25
keys Escape
wait_exit 30 >/dev/null
wait_for "colunas" 10
echo "ok"
