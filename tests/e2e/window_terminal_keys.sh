#!/usr/bin/env bash
# The console's keys in a terminal (tmux, xterm sequences): F-keys with and
# without Ctrl, Shift+Insert, Alt+letter sent as Esc + letter, a lone Esc
# told apart from a sequence, and UTF-8 typed text, as codes in the key queue.
source "$(dirname "$0")/lib.bash"

export SERPA_KEY_LOG="$WORK/keys.log"
cat >"$WORK/s.py" <<'PY'
print("pronto")
PY
start "$SERPA" --terminal s.py
wait_for ">>>"
: >"$SERPA_KEY_LOG"
# Each key on its own, so that the pane's writes never glue two together.
for k in F1 C-F1 F12 S-IC Up C-Left M-a; do
  keys "$k"
  sleep 0.15
done
keys -l "ç"
sleep 0.15
keys Escape
for ((i = 0; i < 100; i++)); do
  [[ "$(wc -l <"$SERPA_KEY_LOG")" -ge 16 ]] && break
  sleep 0.05
done
got="$(tr '\n' ' ' <"$SERPA_KEY_LOG")"
want="0 59 0 94 0 70 0 254 0 72 0 115 0 30 231 27 "
[[ "$got" == "$want" ]] || fail "key codes: '$got', wanted '$want'"
echo "ok"
