#!/usr/bin/env bash
# A system voice given a 32 KB output makes its sound only as fast as it
# plays, so serpa's memory stays small; Esc leaves at once instead of
# waiting for half an hour of speech.
source "$(dirname "$0")/lib.bash"

printf '[TRADUTOR]\r\nSAPI=S\r\n[SERVFALA]\r\nVOZ=0\r\nVELOCIDADE=0\r\nTOM=0\r\nTIPOSAPI=5\r\n' > "$AUDIRE_DIR/AUDIRE.INI"
cat > "$WORK/big.py" <<'PY'
import sys
sys.stdout.write(("uma frase comprida para a voz dizer sem pressa. " * 700)[:32768] + "\n")
PY
start "$SERPA" --terminal big.py
wait_for "uma frase comprida" 20
# Long enough for the whole text to have been made into sound had nothing
# held the synthesis back (about 110 MB of it).
sleep 6
rss="$(awk '/VmHWM/ {print $2}' "/proc/$(pid)/status")"
(( rss < 60000 )) || fail "peak memory ${rss} kB"
grep -q "^voice: uma frase" "$SERPA_SPEECH_LOG" || fail "the output was not given to the voice"
keys Escape
code="$(wait_exit 30)"
[[ "$code" == 0 ]] || fail "exit code $code"
grep -q "^voice: Saindo" "$SERPA_SPEECH_LOG" || fail "Saindo not said"
echo "ok"
