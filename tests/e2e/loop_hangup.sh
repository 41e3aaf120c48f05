#!/usr/bin/env bash
# The terminal going away (tmux kill-session) runs the orderly end, and
# nothing of the run is left: not serpa, not the busy interpreter, not a
# child that left its session.
source "$(dirname "$0")/lib.bash"

cat > "$WORK/fica-$$.py" <<PY
import subprocess
subprocess.Popen(['sleep', '7$$'], start_new_session=True)
print('pronto', flush=True)
while True: pass
PY
start "$SERPA" --terminal "fica-$$.py"
wait_for "pronto" 30
pgrep -f "sleep 7$$" >/dev/null || fail "the grandchild did not start"
tmux -L "$SOCK" kill-session -t e2e
gone "fica-$$" 30 || { ps -ef | grep -F "fica-$$" >&2; fail "serpa or its interpreter lives on"; }
gone "sleep 7$$" 10 || fail "the grandchild lives on"
wait_said "speak: Saindo" 10
echo "ok"
