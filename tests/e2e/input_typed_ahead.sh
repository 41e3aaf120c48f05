#!/usr/bin/env bash
# Two lines typed while the script sleeps both reach its two input() calls,
# and a third reaches the prompt after it.
source "$(dirname "$0")/lib.bash"

cat > "$WORK/pede.py" <<'PY'
import time
time.sleep(2)
a = input()
print("1:" + a)
b = input()
print("2:" + b)
PY
start "$SERPA" --terminal pede.py
wait_for "pede.py"
keys 'um' Enter 'dois' Enter 'print(3*3)' Enter
wait_for "2:dois" 60

# Output spoken at length may let a prompt overtake a line: ">>> " may lead.
screen | grep -qE '^(>>> )?1:um$' || fail "first line lost"
for ((i = 0; i < 400; i++)); do screen | grep -qE '^(>>> )?9$' && break; sleep 0.05; done
screen | grep -qE '^(>>> )?9$' || fail "the line for the prompt was lost"
keys Escape
code="$(wait_exit 30)"
[[ "$code" == 0 ]] || fail "exit code $code"
echo "ok"
