#!/usr/bin/env bash
# Without its voice database serpa says why, waits for Enter, and ends.
source "$(dirname "$0")/lib.bash"

mkdir -p "$WORK/empty"
printf '[TRADUTOR]\r\nDIRDIFONES=%s\r\n' "$WORK/empty" > "$AUDIRE_DIR/AUDIRE.INI"
start "$SERPA" --terminal
wait_for "Erro de inicialização: 1"
wait_for "Banco de dados de voz: DIFONES2"
sleep 0.5
[[ ! -s "$WORK/exit" ]] || fail "ended without waiting for Enter"
keys Enter
code="$(wait_exit)"
[[ "$code" == 0 ]] || fail "exit code $code"
echo "ok"
