#!/usr/bin/env bash
# With SAPI=S and TIPOSAPI=3 and no MBROLA installed, serpa speaks through the
# Sabia engine and our own synthesizer; a key stops it.
source "$(dirname "$0")/lib.bash"

[[ -f "$BUILD/data/mbrola/br4.db" ]] || { echo "the synthesizer's database was not built"; exit 1; }
export SERPA_AUDIO="capture:$WORK/capture.wav"
# No library and no program: only our own synthesizer remains.
export PATH="/usr/bin:/bin"
printf '[TRADUTOR]\r\nSAPI=S\r\n[SERVFALA]\r\nTIPOSAPI=3\r\n[SABIATTS]\r\nMBROLA_LIB=/nonexistent/libmbrola.so\r\n' \
  > "$AUDIRE_DIR/AUDIRE.INI"
cat > "$WORK/long.py" <<'PY'
print("o interpretador está pronto. " * 30)
PY
start "$SERPA" --terminal long.py
wait_for "pronto"
sleep 2
grep -q "^voice: o interpretador está pronto" "$SERPA_SPEECH_LOG" || fail "text not given to the engine"
! grep -q "^synth: " "$SERPA_SPEECH_LOG" || fail "the built-in path spoke"
keys x
wait_for ">>> x" 10
keys Escape; sleep 0.5; keys Escape
wait_exit >/dev/null
secs="$(soxi -D "$WORK/capture.wav")"
# Whole, the text takes about a minute; cut short by the key, a few seconds.
awk -v s="$secs" 'BEGIN { exit !(s > 1.0 && s < 20.0) }' || fail "capture length $secs s"
peak="$(sox "$WORK/capture.wav" -n stat 2>&1 | awk '/Maximum amplitude/ {print $3}')"
awk -v p="$peak" 'BEGIN { exit !(p > 0.1) }' || fail "capture is silent (peak $peak)"
echo "ok"
