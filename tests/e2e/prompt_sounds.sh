#!/usr/bin/env bash
# With the shipped settings the interpreter's prompts are heard as their own
# short sounds: a line that writes nothing brings the primary prompt's sound
# alone, a line that opens a block the continuation's.
source "$(dirname "$0")/lib.bash"

grep -q '^SONSPROMPT=1' "$BUILD/data/AUDIRE.INI" || fail "shipped settings lack SONSPROMPT=1"
start_interactive
wait_said "recording: _PROMPT1"

# What is heard after a line, once the next prompt's sound has come.
heard_after() {
  local sound="$1" i
  shift
  keys "$@"
  wait_for "$*"
  # The echo of the typed letters is over before the line is sent.
  local size=-1
  for ((i = 0; i < 100; i++)); do
    [[ "$(stat -c %s "$SERPA_SPEECH_LOG")" == "$size" ]] && break
    size="$(stat -c %s "$SERPA_SPEECH_LOG")"
    sleep 0.2
  done
  : > "$SERPA_SPEECH_LOG"
  keys Enter
  for ((i = 0; i < 400; i++)); do
    grep -qxF "recording: $sound" "$SERPA_SPEECH_LOG" && break
    sleep 0.05
  done
  grep -qxF "recording: $sound" "$SERPA_SPEECH_LOG" || fail "no $sound after '$*': $(cat "$SERPA_SPEECH_LOG")"
  grep -v '^stop:' "$SERPA_SPEECH_LOG" || true
}

got="$(heard_after _PROMPT1 'x = 1')"
[[ "$got" == "recording: _PROMPT1" ]] || fail "after 'x = 1' heard: $got"
got="$(heard_after _PROMPT2 'for i in range(2):')"
[[ "$got" == "recording: _PROMPT2" ]] || fail "after the block's first line heard: $got"
# The screen still shows both prompts.
screen | grep -qF '>>> x = 1' || fail "the primary prompt is not shown"
screen | grep -q '^\.\.\. *$' || fail "the continuation prompt is not shown"
# The block is closed before leaving.
: > "$SERPA_SPEECH_LOG"
keys '    pass' Enter
wait_said "recording: _PROMPT2"
keys Enter
wait_said "recording: _PROMPT1"
keys Escape
wait_exit >/dev/null
echo "ok"
