#!/usr/bin/env bash
# With the shipped settings the interpreter starts without its banner, so the
# first prompt comes at once; SAUDACAO=1 brings the banner back.
source "$(dirname "$0")/lib.bash"

# The version agrees with the title "Serpa - v1.1".
"$SERPA" --version | grep -q '^serpa 1\.1\.' || fail "--version: $("$SERPA" --version)"

start_interactive
screen | grep -qF "Type \"help\"" && fail "banner shown with the shipped settings"
grep -q "Python 3" "$SERPA_SPEECH_LOG" && fail "banner spoken with the shipped settings"
keys 'print(6*7)' Enter
wait_for "42"
keys Escape
wait_exit >/dev/null
stop

sed 's/^SAUDACAO=0/SAUDACAO=1/' "$BUILD/data/AUDIRE.INI" > "$AUDIRE_DIR/AUDIRE.INI"
grep -q '^SAUDACAO=1' "$AUDIRE_DIR/AUDIRE.INI" || fail "shipped settings lack SAUDACAO=0"
: > "$SERPA_SPEECH_LOG"
start_interactive
wait_for "Type \"help\""
keys Escape
wait_exit >/dev/null
echo "ok"
