#!/usr/bin/env bash
# With the shipped settings the interpreter's prompts are heard as their own
# short sounds: a line that writes nothing brings the primary prompt's sound
# alone, a line that opens a block the continuation's, followed by the tone
# of the indentation the next line is expected at.
source "$(dirname "$0")/lib.bash"

grep -q '^SONSPROMPT=1' "$BUILD/data/AUDIRE.INI" || fail "shipped settings lack SONSPROMPT=1"
start_interactive
wait_said "recording: _PROMPT1"

# What is heard after a line, once LAST (a line of the speech log) has come.
heard_after() {
  local last="$1" i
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
    grep -qxF "$last" "$SERPA_SPEECH_LOG" && break
    sleep 0.05
  done
  grep -qxF "$last" "$SERPA_SPEECH_LOG" || fail "no '$last' after '$*': $(cat "$SERPA_SPEECH_LOG")"
  grep -Ev '^(stop|image):' "$SERPA_SPEECH_LOG" || true
}

got="$(heard_after "recording: _PROMPT1" 'x = 1')"
[[ "$got" == "recording: _PROMPT1" ]] || fail "after 'x = 1' heard: $got"
got="$(heard_after "tone: 4 (247 Hz)" 'for i in range(2):')"
[[ "$got" == "recording: _PROMPT2"$'\n'"tone: 4 (247 Hz)" ]] || fail "after the block's first line heard: $got"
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
