#!/usr/bin/env bash
# TIPOSAPI=6: serpa speaks a script's output through a speech-dispatcher of
# its own (libao's null driver, no sound card); with that server stopped it
# falls back to the built-in voice and says why on stderr.
source "$(dirname "$0")/lib.bash"
command -v speech-dispatcher >/dev/null || { echo "skipped: speech-dispatcher is not installed"; exit 0; }

SPD="$WORK/spd"
mkdir -p "$SPD/home" "$SPD/log"
cp -r /etc/speech-dispatcher "$SPD/conf"
printf '\nAudioOutputMethod "libao"\nDefaultModule espeak-ng\n' >> "$SPD/conf/speechd.conf"
printf 'default_driver=null\n' > "$SPD/home/.libao"
HOME="$SPD/home" setsid speech-dispatcher -s -t 0 -c unix_socket -S "$SPD/sock" -C "$SPD/conf" \
  -L "$SPD/log" -l 5 >/dev/null 2>&1 &
spd_pid=$!
trap 'kill -KILL -- -$spd_pid 2>/dev/null || true; tmux -L "$SOCK" kill-server 2>/dev/null || true; cleanup' EXIT
for ((i = 0; i < 400; i++)); do [[ -S "$SPD/sock" ]] && break; sleep 0.05; done
[[ -S "$SPD/sock" ]] || fail "the server did not start"
export SPEECHD_ADDRESS="unix_socket:$SPD/sock"

printf '[TRADUTOR]\r\nSAPI=S\r\n[SERVFALA]\r\nVOZ=1\r\nVELOCIDADE=2\r\nTOM=0\r\nTIPOSAPI=6\r\n' > "$AUDIRE_DIR/AUDIRE.INI"
cat > "$WORK/ola.py" <<'PY'
print("Bom dia, esta linha vem do servidor de fala.")
PY
start "$SERPA" --terminal ola.py "2>$WORK/err"
wait_for "servidor de fala." 60
wait_for ">>>" 60
for ((i = 0; i < 200; i++)); do
  grep -q "DATA:|Bom dia, esta linha vem do servidor de fala." "$SPD/log/speech-dispatcher.log" && break
  sleep 0.1
done
grep -q "DATA:|Bom dia, esta linha vem do servidor de fala." "$SPD/log/speech-dispatcher.log" ||
  fail "the server never got the line"
grep -q "SET SELF RATE 20" "$SPD/log/speech-dispatcher.log" || fail "the rate did not reach the server"
! grep -q "^synth: " "$SERPA_SPEECH_LOG" || fail "the built-in path spoke"
keys Escape
wait_exit 30 >/dev/null
[[ ! -s "$WORK/err" ]] || fail "stderr: $(od -c "$WORK/err" | head -5)"

# Server stopped: the built-in voice, and one line on stderr.
# The server can hang in its own ending: it gets a few seconds, then is killed.
kill -- -$spd_pid
for ((i = 0; i < 100; i++)); do kill -0 $spd_pid 2>/dev/null || break; sleep 0.05; done
kill -KILL -- -$spd_pid 2>/dev/null || true
wait $spd_pid 2>/dev/null || true
stop
SOCK="${SOCK}-b"
rm -f "$SERPA_SPEECH_LOG"
start "$SERPA" --terminal ola.py "2>$WORK/err"
wait_for "servidor de fala." 30
wait_for ">>>" 30
keys Escape
wait_exit 30 >/dev/null
grep -q "^synth: " "$SERPA_SPEECH_LOG" || fail "the built-in voice did not speak"
[[ "$(wc -l < "$WORK/err")" == 1 ]] || fail "stderr: $(cat "$WORK/err")"
grep -q "^serpa: speech-dispatcher: sem servidor" "$WORK/err" || fail "stderr: $(cat "$WORK/err")"
echo "ok"
