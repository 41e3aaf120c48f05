#!/usr/bin/env bash
# F9 reviews the screen after a script raised: Page Up reads the title row,
# the down arrow the next rows, the right arrow letter by letter. Esc puts the
# cursor back; a line the child printed during the review shows after it, and
# the next typed line reaches Python.
source "$(dirname "$0")/lib.bash"

cat > "$WORK/raises.py" <<'PY'
import os, sys, threading, time
def later():
    while not os.path.exists("go"):
        time.sleep(0.05)
    print("linha tardia")
    sys.stdout.flush()
    open("printed", "w").close()
threading.Thread(target=later, daemon=True).start()
def f():
    raise ValueError("valor ruim")
f()
PY
# What was said from line $1 of the speech log on: texts, letters, signals
# (without the letters a spoken text breaks into: those follow its speak line
# before any signal).
said_from() {
  tail -n +"$1" "$SERPA_SPEECH_LOG" | grep -E '^(speak|letter|click|beep|tone):' | sed 's/[[:space:]]*$//' |
    awk '/^speak:/ { inside = 1 } /^(click|beep|tone):/ { inside = 0 } !(inside && /^letter:/)'
}
lines() { wc -l < "$SERPA_SPEECH_LOG"; }
# wait_said FROM LINE: until LINE is among what was said from FROM on
wait_said() {
  local i
  for ((i = 0; i < 300; i++)); do
    if said_from "$1" | grep -qxF -- "$2"; then return 0; fi
    sleep 0.05
  done
  said_from "$1" >&2
  fail "did not hear '$2'"
}
# wait_count FROM LINE N: until LINE was said N times from FROM on
wait_count() {
  local i
  for ((i = 0; i < 300; i++)); do
    if (($(said_from "$1" | grep -cxF -- "$2") >= $3)); then return 0; fi
    sleep 0.05
  done
  said_from "$1" >&2
  fail "did not hear '$2' $3 times"
}
cursor() { tmux -L "$SOCK" display -p -t e2e '#{cursor_x},#{cursor_y}'; }

start "$SERPA" --terminal raises.py
wait_for "ValueError: valor ruim"
# Saying the whole traceback takes long; F3 (silent) cuts it short.
keys F3
wait_for ">>>" 30
# The traceback's lines were told by their indentation (tones by default).
wait_said 1 "tone: 4 (247 Hz)"
# Quiet before the review starts.
prev=-1
for ((i = 0; i < 200; i++)); do
  n="$(lines)"
  [[ "$n" == "$prev" ]] && break
  prev="$n"
  sleep 0.2
done
before="$(cursor)"
from=$((n + 1))

keys F9
wait_said "$from" "beep:"
# One key at a time, each after the reading before it has ended with its
# click: a key waiting would cut the reading short.
keys PageUp
wait_count "$from" "click:" 1
keys Down
wait_count "$from" "click:" 3
keys Down
wait_count "$from" "click:" 5
keys Right Right
wait_said "$from" "letter: a"
expected='beep:
tone: 0 (220 Hz)
speak: Serpa
speak: -
speak: v1
speak: .1
click:
click:
click:
click:
tone: 0 (220 Hz)
speak: raises
speak: .py
click:
letter: r
letter: a'
# "v1" is its letter and its number; whether the letter is logged before the
# number depends on when the reading sees the next key, so it is left out.
got="$(said_from "$from" | grep -vx 'letter: v')"
[[ "$got" == "$expected" ]] || { echo "$got" >&2; fail "review speech"; }
# The caret shows the review position (column 3 of row 3).
for ((i = 0; i < 100; i++)); do [[ "$(cursor)" == "2,2" ]] && break; sleep 0.05; done
[[ "$(cursor)" == "2,2" ]] || fail "cursor not on the review position: $(cursor)"

# The child prints while the review lasts: nothing shows until Esc.
touch "$WORK/go"
for ((i = 0; i < 200; i++)); do [[ -e "$WORK/printed" ]] && break; sleep 0.05; done
[[ -e "$WORK/printed" ]] || fail "the child did not print"
sleep 0.3
screen | grep -q "linha tardia" && fail "output shown during the review"
from=$(($(lines) + 1))
keys Escape
wait_for "linha tardia"
wait_said "$from" 'speak: linha tardia\n'
[[ "$(said_from "$from" | head -3)" == $'beep:\nbeep:\nspeak: linha tardia\\n' ]] ||
  { said_from "$from" >&2; fail "two beeps at exit, then the late line"; }
# The cursor went back to the prompt, where the late line was shown.
[[ "$(screen | grep -c '^>>> linha tardia$')" == 1 ]] || fail "late line not after the prompt (cursor was $before)"

keys 'print(6*7)' Enter
wait_for "42"
keys Escape
code="$(wait_exit)"
[[ "$code" == 0 ]] || fail "exit code $code"
echo "ok"
