#!/usr/bin/env bash
# What the interpreter prints is shown and spoken: the speech log holds the
# text, the number words' recordings and the synthesized run, in order, and
# the capture device holds the sound. A key during long output stops it.
source "$(dirname "$0")/lib.bash"

export SERPA_AUDIO="capture:$WORK/capture.wav"
cat > "$WORK/ola.py" <<'PY'
print("Olá 2024")
PY
start "$SERPA" --terminal ola.py
wait_for "Olá 2024"
wait_for ">>>"
sleep 1
grep -q "^speak: Olá 2024" "$SERPA_SPEECH_LOG" || fail "text not spoken"
# In order: the run, then the number words.
order="$(grep -E '^(synth: Olá|recording: _(dois|mil|e|vinte|quatro))' "$SERPA_SPEECH_LOG" | tr '\n' '|')"
[[ "$order" == "synth: Olá |recording: _dois|recording: _mil|recording: _e|recording: _vinte|recording: _e|recording: _quatro|"* ]] ||
  fail "speech order: $order"
keys Escape
wait_exit >/dev/null
# The capture holds real sound: the title, "Olá", the number, "Saindo".
secs="$(soxi -D "$WORK/capture.wav")"
awk -v s="$secs" 'BEGIN { exit !(s > 2.0) }' || fail "capture too short: $secs s"
peak="$(sox "$WORK/capture.wav" -n stat 2>&1 | awk '/Maximum amplitude/ {print $3}')"
awk -v p="$peak" 'BEGIN { exit !(p > 0.2) }' || fail "capture is silent (peak $peak)"

# A key pressed during a long output cuts the speech short and starts a line.
stop
rm -f "$WORK/capture.wav" "$SERPA_SPEECH_LOG"
cat > "$WORK/long.py" <<'PY'
print("Este programa escreve um texto comprido para ser falado devagar pelo sintetizador. " * 12)
PY
start "$SERPA" --terminal long.py
wait_for "sintetizador"
sleep 1.5
keys x
wait_for ">>> x" 10
keys Escape; sleep 0.5; keys Escape
wait_exit >/dev/null
grep -q "^stop:" "$SERPA_SPEECH_LOG" || fail "speech was not stopped"
secs="$(soxi -D "$WORK/capture.wav")"
# Whole, the text takes over a minute to say; cut short, a few seconds.
awk -v s="$secs" 'BEGIN { exit !(s < 15.0) }' || fail "speech went on after the key: $secs s"
echo "ok"
