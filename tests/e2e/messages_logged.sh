#!/usr/bin/env bash
# Messages from below the speech front never land on the grid: a settings
# file too big to read and a complaint on standard error are logged in
# serpa.log and said. A voice that cannot start says so and Esc ends the wait.
source "$(dirname "$0")/lib.bash"
LOG="$XDG_STATE_HOME/serpa/serpa.log"

# wait_log TEXT FILE: until TEXT is in FILE
wait_log() {
  local i
  for ((i = 0; i < 200; i++)); do
    grep -qF -- "$1" "$2" 2>/dev/null && return 0
    sleep 0.05
  done
  fail "'$1' not in $2: $(cat "$2" 2>/dev/null)"
}

{ echo "[TRADUTOR]"; echo "VELOCIDADE=3"; head -c 300000 /dev/zero | tr '\0' ';'; } > "$AUDIRE_DIR/AUDIRE.INI"
# An unknown sound device is complained about on standard error.
echo 'print("pronto")' > "$WORK/s.py"
start env SERPA_AUDIO=nenhum "$SERPA" --terminal s.py
wait_for ">>>" 30
wait_log "passa de 256 KB e foi ignorado" "$LOG"
wait_log "SERPA_AUDIO desconhecido: nenhum" "$LOG"
wait_log "speak: O arquivo de configurações AUDIRE.INI passa de 256 KB e foi ignorado" "$SERPA_SPEECH_LOG"
wait_log "speak: Mais " "$SERPA_SPEECH_LOG"
screen | grep -q "SERPA_AUDIO" && fail "standard error landed on the grid"
[[ "$(row 1)" == "Serpa - v1.1" ]] || fail "title row"
keys Escape
[[ "$(wait_exit)" == 0 ]] || fail "exit code"

# No diphone voice: the error is shown, said and logged; Esc answers the wait.
stop
rm -f "$SERPA_SPEECH_LOG"
mkdir -p "$WORK/vazio"
printf '[TRADUTOR]\r\nDIRDIFONES=%s\r\n' "$WORK/vazio" > "$AUDIRE_DIR/AUDIRE.INI"
start "$SERPA" --terminal s.py
wait_for "Erro de inicialização: 1"
wait_log "Erro de inicialização: 1; Banco de dados de voz: DIFONES2" "$LOG"
wait_log "speak: Erro de inicialização: 1" "$SERPA_SPEECH_LOG"
keys Escape
[[ "$(wait_exit)" == 0 ]] || fail "Esc did not end the wait"
echo "ok"
