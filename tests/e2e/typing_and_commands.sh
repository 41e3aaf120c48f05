#!/usr/bin/env bash
# Typing at the prompt, the transcript saved byte for byte (F2), cleared (F3),
# the restart separator (F6), the up arrow resending a line, and Esc.
source "$(dirname "$0")/lib.bash"
# The transcript checks start from the interpreter's banner.
sed 's/^SAUDACAO=0/SAUDACAO=1/' "$BUILD/data/AUDIRE.INI" > "$AUDIRE_DIR/AUDIRE.INI"

# F10 does nothing at the loop; as any key, it cuts long speech short.
hush() { keys F10; }
# wait_row N TEXT: until row N reads TEXT
wait_row() {
  local i
  for ((i = 0; i < 400; i++)); do
    [[ "$(row "$1")" == "$2" ]] && return 0
    sleep 0.05
  done
  fail "row $1 is not '$2'"
}
wait_said() {
  local i
  for ((i = 0; i < 400; i++)); do
    grep -qxF -- "$1" "$SERPA_SPEECH_LOG" 2>/dev/null && return 0
    sleep 0.05
  done
  fail "did not hear '$1'"
}

BANNER="$WORK/banner"
/usr/bin/python3 -c 'import sys; sys.stdout.write("Python %s on %s\nType \"help\", \"copyright\", \"credits\" or \"license\" for more information.\n" % (sys.version, sys.platform))' > "$BANNER"

start "$SERPA" --terminal
# No script: Esc at the question gives the interactive mode.
wait_for 'Nome do Script:' 30
keys Escape
wait_for 'for more information.' 30
hush
wait_row 7 ">>>"

keys 'print(2+2)' Enter
wait_row 8 "4"
[[ "$(row 7)" == ">>> print(2+2)" ]] || fail "typed line"
wait_said 'speak: 4\n'

# F2: what was shown and typed, byte for byte, LF after the typed line.
keys F2
wait_for "Arquivo de registro:"
keys 'reg.txt' Enter
wait_said "speak: Gravado"
{ cat "$BANNER"; printf '>>> print(2+2)\n4\n>>> '; } > "$WORK/expected"
cmp "$WORK/reg.txt" "$WORK/expected" || fail "transcript differs: $(od -c "$WORK/reg.txt" | tail -5)"

# F3 then F2: an empty file.
keys F3 F2
wait_for "Arquivo de registro:"
sleep 0.2
keys 'vazio.txt' Enter
for ((i = 0; i < 200; i++)); do [[ -e "$WORK/vazio.txt" ]] && break; sleep 0.05; done
[[ -e "$WORK/vazio.txt" && ! -s "$WORK/vazio.txt" ]] || fail "F3 then F2 did not write an empty file"

# F6: a new interpreter; its banner follows the 25 minus signs in the transcript.
lines_before="$(grep -c 'for more information' "$SERPA_SPEECH_LOG" || true)"
keys F6
wait_said "speak: Reiniciando o programa"
for ((i = 0; i < 600; i++)); do
  (( $(grep -c 'for more information' "$SERPA_SPEECH_LOG") > lines_before )) && break
  sleep 0.05
done
hush
sleep 0.5
keys F2
wait_for "Arquivo de registro:"
sleep 0.2
keys 'sep.txt' Enter
for ((i = 0; i < 200; i++)); do [[ -s "$WORK/sep.txt" ]] && break; sleep 0.05; done
[[ "$(head -c 31 "$WORK/sep.txt")" == "-------------------------Python" ]] \
  || fail "separator: $(head -c 40 "$WORK/sep.txt" | od -c | head -3)"

# Up arrow: the newest line again, sent to the new interpreter.
screen > "$WORK/before"
keys Up
wait_said "speak: Reteclando"
keys Up
for ((i = 0; i < 200; i++)); do grep -q "speak: print(2+2)" "$SERPA_SPEECH_LOG" && break; sleep 0.05; done
keys Enter
for ((i = 0; i < 400; i++)); do
  (( $(screen | grep -cx '4') >= 2 )) && break
  sleep 0.05
done
(( $(screen | grep -cx '4') >= 2 )) || fail "the retyped line was not answered"
# Shown from where the cursor stood: after the save, at the start of a row.
(( $(screen | grep -cE '^(>>> )?print\(2\+2\)$') >= 2 )) || fail "the retyped line is not shown"

keys Escape
code="$(wait_exit 30)"
[[ "$code" == 0 ]] || fail "exit code $code"
grep -q "^speak: Saindo$" "$SERPA_SPEECH_LOG" || fail "Saindo not said"
echo "ok"
