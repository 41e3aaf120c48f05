#!/usr/bin/env bash
# A script's output shows on the 80x25 screen under the title, line by line;
# Esc ends the run in order and the child receives "exit()".
source "$(dirname "$0")/lib.bash"

cat > "$WORK/slow.py" <<'PY'
import time, atexit
atexit.register(lambda: open("ended", "w").write("bye"))
for i in range(3):
    print("linha %d ação" % i)
    time.sleep(0.2)
PY
start "$SERPA" --terminal slow.py
wait_for "linha 2 ação"
[[ "$(row 1)" == "Serpa - v1.1" ]] || fail "title row"
[[ "$(row 2)" == "" ]] || fail "blank row after the title"
[[ "$(row 3)" == "slow.py" ]] || fail "script name row"
[[ "$(row 5)" == "linha 0 ação" ]] || fail "first output row"
[[ "$(row 7)" == "linha 2 ação" ]] || fail "third output row"
wait_for ">>>"
keys 'print(2+2)' Enter
wait_for "4"
[[ "$(row 8)" == ">>> print(2+2)" ]] || fail "typed line"
[[ "$(row 9)" == "4" ]] || fail "answer"
keys Escape
code="$(wait_exit)"
[[ "$code" == 0 ]] || fail "exit code $code"
# The orderly end: exit() ran the script's exit handlers.
[[ "$(cat "$WORK/ended" 2>/dev/null)" == "bye" ]] || fail "the child did not receive exit()"
grep -q "^speak: Saindo$" "$SERPA_SPEECH_LOG" || fail "Saindo not said"
screen | grep -q "Saindo" || fail "Saindo not shown"
echo "ok"
