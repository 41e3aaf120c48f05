#!/usr/bin/env bash
# A script whose name CP1252 cannot hold runs (shown with '?'), and a zero
# byte in its output shows as a blank with everything after it kept.
source "$(dirname "$0")/lib.bash"

printf 'print("a\\0b")\nprint("fim")\n' > "$WORK/脚本.py"
start "$SERPA" --terminal "脚本.py"
wait_for "fim" 30
screen | grep -qxF "??.py" || fail "the name is not shown with '?'"
screen | grep -qxF "a b" || fail "the zero byte"
for ((i = 0; i < 400; i++)); do grep -q "fim" "$SERPA_SPEECH_LOG" && break; sleep 0.05; done
grep -q "fim" "$SERPA_SPEECH_LOG" || fail "fim was not said"
keys Escape
[[ "$(wait_exit 30)" == 0 ]] || fail "exit code"
echo "ok"
