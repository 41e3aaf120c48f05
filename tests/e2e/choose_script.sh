#!/usr/bin/env bash
# Without a script serpa asks for one and offers the .py files of its folder
# as a talking list; the chosen one runs as if named on the command line.
# Esc at the question gives the interactive mode.
source "$(dirname "$0")/lib.bash"

said() { grep -qxF -- "$1" "$SERPA_SPEECH_LOG" 2>/dev/null; }
wait_said() {
  local i
  for ((i = 0; i < 400; i++)); do
    said "$1" && return 0
    sleep 0.05
  done
  fail "did not hear '$1'"
}

echo 'print("sou o b")' > "$WORK/b.py"
echo 'print("sou o a")' > "$WORK/a.py"
echo 'notas' > "$WORK/notas.txt"

start "$SERPA" --terminal
wait_for "Nome do Script:" 20
wait_said "speak: Nome do Script: "
keys Tab
wait_said "speak: a.py"
keys Down
wait_said "speak: b.py"
# The entries in order, and nothing else listed.
entries="$(grep -E '^speak: (a\.py|b\.py|notas\.txt)$' "$SERPA_SPEECH_LOG" | tr '\n' ' ')"
[[ "$entries" == "speak: a.py speak: b.py " ]] || fail "entries said: $entries"
keys Enter
wait_for "sou o b" 20
[[ "$(row 3)" == "Nome do Script: b.py" ]] || fail "chosen name row: $(row 3)"
said "speak: Modo interativo" && fail "interactive mode with a chosen script"
wait_for ">>>" 20
keys Escape
code="$(wait_exit)"
[[ "$code" == 0 ]] || fail "exit code $code"
stop

# Giving up at the question: the interactive mode.
rm -f "$SERPA_SPEECH_LOG"
start "$SERPA" --terminal
wait_for "Nome do Script:" 20
keys Escape
wait_for "Modo interativo" 20
wait_said "speak: Modo interativo"
[[ "$(row 3)" == "Nome do Script: Modo interativo" ]] || fail "row 3: $(row 3)"
keys Escape
# A key cuts what the ending says.
wait_for "Saindo"
keys F10
code="$(wait_exit 30)"
[[ "$code" == 0 ]] || fail "exit code $code"
echo "ok"
