#!/usr/bin/env bash
# Ctrl-T through the web client against a real Apertium APy server that this
# test starts on a free loopback port and stops.
source "$(dirname "$0")/lib.bash"

port="$(/usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')"
/usr/bin/python3 "$SERPA_SOURCE_DIR/tests/translate/apy_loopback.py" "$port" 2>"$WORK/apy.log" &
apy=$!
trap 'kill $apy 2>/dev/null || true; wait $apy 2>/dev/null || true; cleanup' EXIT
for ((i = 0; i < 1200; i++)); do
  (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break
  kill -0 $apy 2>/dev/null || { cat "$WORK/apy.log" >&2; fail "APy did not start"; }
  sleep 0.1
done

cat > "$AUDIRE_DIR/AUDIRE.INI" <<INI
[TRADUTOR]
SERVICO=http://127.0.0.1:$port/translateChain?langpairs=eng%7Cspa%7Cpor_BR&markUnknown=no&q=%s
INI
cat > "$WORK/hello.py" <<'PY'
print("Hello world, the word 'push' stays")
PY
start "$SERPA" --terminal hello.py
wait_for ">>>"
keys C-t
for ((i = 0; i < 1200; i++)); do
  grep -q "^speak: Olá Mundo.*'push'" "$SERPA_SPEECH_LOG" 2>/dev/null && break
  sleep 0.05
done
grep -q "^speak: Olá Mundo.*'push'" "$SERPA_SPEECH_LOG" || { cat "$SERPA_SPEECH_LOG" >&2; fail "no translation said"; }
keys Escape
wait_exit >/dev/null
echo "ok"
