#!/usr/bin/env bash
# Ctrl+Break stops a runaway loop: "Interrompido", Python's KeyboardInterrupt,
# and the next typed line runs. F1 lists it.
source "$(dirname "$0")/lib.bash"

ln -s /usr/bin/python3 "$WORK/py-$$"
export SERPA_PYTHON="$WORK/py-$$"
start_interactive
keys F1
wait_for "control-break - interrompe o programa" 30
keys 'while True: pass' Enter
sleep 0.3
keys Enter
# Until the loop has really run for a while (CPU time of the interpreter).
busy=0
for ((i = 0; i < 600; i++)); do
  p="$(pgrep -f "py-$$ -i" | head -1)"
  if [[ -n "$p" ]]; then
    ticks="$(awk '{print $14}' "/proc/$p/stat" 2>/dev/null || echo 0)"
    (( ticks > 30 )) && { busy=1; break; }
  fi
  sleep 0.05
done
(( busy )) || fail "the loop did not start"
# Ctrl+Pause as a terminal speaking the kitty protocol reports it.
tmux -L "$SOCK" send-keys -t e2e -H 1b 5b 35 37 33 36 32 3b 35 75
wait_said "speak: Interrompido" 30
wait_for "KeyboardInterrupt" 30
keys 'print(6*7)' Enter
wait_for "42" 30
keys Escape
[[ "$(wait_exit 30)" == 0 ]] || fail "exit code"
echo "ok"
