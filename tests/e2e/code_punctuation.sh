#!/usr/bin/env bash
# With the shipped settings (PONTUACAO=1) the built-in voice reads a printed
# line of code as Portuguese does: a dot that is no thousands grouping is
# "ponto", groups join without a stray "e", and "!=" is "diferente de".
source "$(dirname "$0")/lib.bash"

cat > "$WORK/code.py" <<'PY'
print(0.125, 2345, "a != b")
PY
start "$SERPA" --terminal code.py
wait_for "0.125 2345 a != b"
expected=(
  "recording: _zero" "recording: _46" "recording: _cento" "recording: _e" "recording: _vinte"
  "recording: _e" "recording: _cinco" "recording: _dois" "recording: _mil" "recording: _trezent"
  "recording: _e" "recording: _quarent" "recording: _e" "recording: _cinco" "synth: a"
  "recording: _DIFER" "synth: b")
said() {
  # the log lines that carry sound, blanks at their ends removed
  grep -E '^(recording|synth|letter|click):' "$SERPA_SPEECH_LOG" | sed 's/[[:space:]]*$//; s/^synth: */synth: /'
}
for ((i = 0; i < 200; i++)); do
  grep -A1 "_DIFER" "$SERPA_SPEECH_LOG" 2>/dev/null | grep -q "^synth: *b" && break
  sleep 0.05
done
got="$(said | grep -v '^letter:' | grep -A16 -m1 '^recording: _zero$' || true)"
want="$(printf '%s\n' "${expected[@]}")"
if [[ "$got" != "$want" ]]; then
  echo "--- said:" >&2; said >&2
  fail "the line was not read as expected"
fi
# The title's dash is prose, not a minus.
said | grep -q "recording: _MENOS" && fail "a dash was read as minus"
keys Escape
code="$(wait_exit)"
[[ "$code" == 0 ]] || fail "exit code $code"
echo "ok"
