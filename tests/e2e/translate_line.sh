#!/usr/bin/env bash
# Ctrl-T speaks the Portuguese of the row above the cursor: the interpreter's
# own lines from our table, any other line through the offline translator.
source "$(dirname "$0")/lib.bash"

cat > "$WORK/msg.py" <<'PY'
print("ZeroDivisionError: division by zero")
PY
cat > "$WORK/hello.py" <<'PY'
print("Hello world")
PY
# said LINE [SECONDS]: until the speech log holds the line
said() {
  local line="$1" secs="${2:-20}" i
  for ((i = 0; i < secs * 20; i++)); do
    grep -qxF -- "speak: $line" "$SERPA_SPEECH_LOG" 2>/dev/null && return 0
    sleep 0.05
  done
  fail "did not say '$line'"
}

start "$SERPA" --terminal msg.py
wait_for ">>>"
keys C-t
said "ZeroDivisionError: divisão por zero"
keys Escape
wait_exit >/dev/null

# A line the table does not know goes to apertium, offline.
: > "$SERPA_SPEECH_LOG"
stop
start "$SERPA" --terminal hello.py
wait_for ">>>"
keys C-t
said "Olá Mundo" 60
keys Escape
wait_exit >/dev/null
echo "ok"
