#!/usr/bin/env bash
# F5 with an editor that does not exist: "Abrindo editor", then nothing;
# serpa goes on answering. Alt+F4 ends the run in order.
source "$(dirname "$0")/lib.bash"

printf '[AUDIRE]\nEDITOR=/nao/existe/textor\n' > "$AUDIRE_DIR/AUDIRE.INI"
echo 'print("pronto")' > "$WORK/s.py"
start "$SERPA" --terminal s.py
wait_for "pronto" 30
wait_for ">>>" 30
keys F5
wait_for "Abrindo editor"
keys 'print(1+1)' Enter
for ((i = 0; i < 400; i++)); do screen | grep -qx "2" && break; sleep 0.05; done
screen | grep -qx "2" || fail "serpa stopped answering after the failed launch"
[[ -n "$(pid)" ]] && kill -0 "$(pid)" || fail "serpa is gone"
keys M-F4
code="$(wait_exit 30)"
[[ "$code" == 0 ]] || fail "exit code $code"
grep -q "^speak: Saindo$" "$SERPA_SPEECH_LOG" || fail "Saindo not said"
echo "ok"
