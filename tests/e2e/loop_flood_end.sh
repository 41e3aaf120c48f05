#!/usr/bin/env bash
# A child flooding its output: F6 still restarts to a fresh prompt, and Esc
# ends the run with the child gone.
source "$(dirname "$0")/lib.bash"

# A name of our own for the interpreter, to find it with ps.
ln -s /usr/bin/python3 "$WORK/py-$$"
export SERPA_PYTHON="$WORK/py-$$"
flood() { keys 'while True: print("x" * 70)' Enter; sleep 0.3; keys Enter; wait_for "xxxxxxxxxxxxxxxxxxxx" 30; }

start_interactive
flood
keys F6
wait_said "speak: Reiniciando o programa" 30
# A fresh interpreter, and it runs what is typed.
for ((i = 0; i < 600; i++)); do [[ "$(screen | grep -v '^$' | tail -1)" == ">>>" ]] && break; sleep 0.05; done
[[ "$(screen | grep -v '^$' | tail -1)" == ">>>" ]] || fail "no fresh prompt"
keys 'print(6*7)' Enter
wait_for "42" 30

flood
t0=$(date +%s%N)
keys Escape
code="$(wait_exit 60)"
t1=$(date +%s%N)
echo "serpa ended $(( (t1 - t0) / 1000000 )) ms after Esc"
[[ "$code" == 0 ]] || fail "exit code $code"
gone "py-$$ -i" 10 || fail "the flooding child lives on"
grep -qxF "speak: Saindo" "$SERPA_SPEECH_LOG" || fail "no orderly end"
echo "ok"
