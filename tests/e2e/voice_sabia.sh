#!/usr/bin/env bash
# With TIPOSAPI=3 serpa speaks through the Sabia engine, here over the MBROLA
# test double library; without the engine's data it falls back to the
# built-in path.
source "$(dirname "$0")/lib.bash"

export SERPA_AUDIO="capture:$WORK/capture.wav"
DOUBLE="$BUILD/tests/mbrola_double/libmbrola_double.so"
[[ -f "$DOUBLE" ]] || { echo "no test double at $DOUBLE"; exit 1; }
echo database > "$WORK/br4"
printf '[SOFTWARE\\TCTS\\Mbrola\\databases\\br4]\r\n@=%s\r\n' "$WORK/br4" > "$AUDIRE_DIR/REGISTRY.INI"
settings() {
  printf '[TRADUTOR]\r\nSAPI=S\r\n[SERVFALA]\r\nTIPOSAPI=3\r\n[SABIATTS]\r\nMBROLA_LIB=%s\r\nDIR=%s\r\n' \
    "$DOUBLE" "$1" > "$AUDIRE_DIR/AUDIRE.INI"
}
settings "${SERPA_SOURCE_DIR:?}/data/sabia"
cat > "$WORK/ola.py" <<'PY'
print("Bom dia, Sabiá.")
PY
start "$SERPA" --terminal ola.py
wait_for "Bom dia, Sabiá."
wait_for ">>>"
sleep 2
grep -q "^voice: Bom dia, Sabiá." "$SERPA_SPEECH_LOG" || fail "line not given to the engine"
grep -q "^image: " "$SERPA_SPEECH_LOG" || fail "no wave image played"
! grep -q "^synth: " "$SERPA_SPEECH_LOG" || fail "the built-in path spoke"
keys Escape
wait_exit >/dev/null
secs="$(soxi -D "$WORK/capture.wav")"
awk -v s="$secs" 'BEGIN { exit !(s > 1.0) }' || fail "capture too short: $secs s"

# The engine's data missing: the built-in path speaks instead.
stop
rm -f "$WORK/capture.wav" "$SERPA_SPEECH_LOG"
mkdir -p "$WORK/empty"
settings "$WORK/empty"
start "$SERPA" --terminal ola.py
wait_for ">>>"
sleep 1
grep -q "^synth: " "$SERPA_SPEECH_LOG" || fail "the built-in path did not speak"
! grep -q "^voice: " "$SERPA_SPEECH_LOG" || fail "the engine spoke without its data"
keys Escape
wait_exit >/dev/null
echo "ok"
