#!/usr/bin/env bash
# With SAPI=S and TIPOSAPI=5 serpa speaks whole texts through a system voice
# (espeak-ng): a printed line is heard at its length, and a key stops a long
# one at once.
source "$(dirname "$0")/lib.bash"

export SERPA_AUDIO="capture:$WORK/capture.wav"
printf '[TRADUTOR]\r\nSAPI=S\r\n[SERVFALA]\r\nVOZ=0\r\nVELOCIDADE=0\r\nTOM=0\r\nTIPOSAPI=5\r\n' > "$AUDIRE_DIR/AUDIRE.INI"
cat > "$WORK/ola.py" <<'PY'
print("Bom dia, esta linha é falada pela voz do sistema.")
PY
start "$SERPA" --terminal ola.py
wait_for "voz do sistema."
wait_for ">>>"
sleep 4
grep -q "^voice: Bom dia, esta linha é falada pela voz do sistema." "$SERPA_SPEECH_LOG" || fail "line not given to the voice"
! grep -q "^synth: " "$SERPA_SPEECH_LOG" || fail "the built-in path spoke"
keys Escape
wait_exit >/dev/null
# The title, the line (about 3 s at 175 words a minute), the prompt and "Saindo".
secs="$(soxi -D "$WORK/capture.wav")"
awk -v s="$secs" 'BEGIN { exit !(s > 3.0 && s < 20.0) }' || fail "capture length: $secs s"
peak="$(sox "$WORK/capture.wav" -n stat 2>&1 | awk '/Maximum amplitude/ {print $3}')"
awk -v p="$peak" 'BEGIN { exit !(p > 0.2) }' || fail "capture is silent (peak $peak)"

# A key during a long line stops the voice.
stop
rm -f "$WORK/capture.wav" "$SERPA_SPEECH_LOG"
cat > "$WORK/long.py" <<'PY'
print("Este programa escreve um texto comprido para ser falado pela voz do sistema. " * 12)
PY
start "$SERPA" --terminal long.py
wait_for "voz do sistema"
sleep 2
keys x
t0=$(date +%s.%N)
wait_for ">>> x" 10
keys Escape; sleep 0.5; keys Escape
wait_exit >/dev/null
grep -q "^voice: Este programa" "$SERPA_SPEECH_LOG" || fail "long line not given to the voice"
grep -q "^stop:" "$SERPA_SPEECH_LOG" || fail "speech was not stopped"
secs="$(soxi -D "$WORK/capture.wav")"
# Whole, the text takes about a minute to say; cut short, a few seconds.
awk -v s="$secs" 'BEGIN { exit !(s < 15.0) }' || fail "speech went on after the key: $secs s"
echo "ok"
