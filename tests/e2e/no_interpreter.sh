#!/usr/bin/env bash
# Without an interpreter serpa says so and ends with 0; SIGTERM ends a run in order.
source "$(dirname "$0")/lib.bash"

start env SERPA_PYTHON_LIST=/nonexistent/python3 "$SERPA" --terminal
# No script given: serpa asks for one first; giving up is the interactive mode.
wait_for "Nome do Script"
keys Escape
code="$(wait_exit)"
[[ "$code" == 0 ]] || fail "exit code $code"
screen | grep -qF "Não achei o interpretador pythonw" || fail "message not shown"
grep -qF "speak: Não achei o interpretador pythonw" "$SERPA_SPEECH_LOG" || fail "message not said"
stop

cat > "$WORK/wait.py" <<'PY'
import atexit
atexit.register(lambda: open("ended", "w").write("bye"))
print("pronto")
PY
start "$SERPA" --terminal wait.py
wait_for "pronto"
# The prompt comes a moment after the output (Python's interactive start-up):
# a key typed before it would hold the prompt back until the line is done.
prompt
# Half a line typed: serpa is waiting in the line editor.
keys abc
wait_for ">>> abc"
kill -TERM "$(pid)"
code="$(wait_exit)"
[[ "$code" == 0 ]] || fail "exit code after SIGTERM $code"
[[ "$(cat "$WORK/ended" 2>/dev/null)" == "bye" ]] || fail "the child did not receive exit()"
echo "ok"
