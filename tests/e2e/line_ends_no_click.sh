#!/usr/bin/env bash
# On the built-in voice a script's LF line ends are blanks: none of them adds
# up to the click of a repeated symbol, however many lines come.
source "$(dirname "$0")/lib.bash"

cat > "$WORK/lines.py" <<'PY'
print("primeira")
print("segunda")
print("terceira")
for i in range(6):
    print("mais")
PY
start "$SERPA" --terminal lines.py
wait_for "terceira"
wait_for ">>>"
for ((i = 0; i < 200; i++)); do
  grep -q "^synth: terceira" "$SERPA_SPEECH_LOG" && break
  sleep 0.05
done
grep -q "^synth: terceira" "$SERPA_SPEECH_LOG" || fail "the third line was not said"
keys Escape
code="$(wait_exit)"
[[ "$code" == 0 ]] || fail "exit code $code"
if grep -q "^click:" "$SERPA_SPEECH_LOG"; then
  cat "$SERPA_SPEECH_LOG" >&2
  fail "a line end clicked"
fi
echo "ok"
