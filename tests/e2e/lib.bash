# Shared helpers for the end-to-end tests: run serpa in tmux and read the screen.
set -euo pipefail
BUILD="${SERPA_BUILD_DIR:?}"
SERPA="$BUILD/serpa"
WORK="$(mktemp -d)"
SOCK="serpa-e2e-$$-$RANDOM"
export AUDIRE_DIR="$WORK/config"
mkdir -p "$AUDIRE_DIR"
export SERPA_AUDIO=null
export SERPA_SPEECH_LOG="$WORK/speech.log"
# serpa.log, where serpa keeps its messages
export XDG_STATE_HOME="$WORK/state"

cleanup() {
  tmux -L "$SOCK" kill-server 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT

fail() { echo "FAIL: $*" >&2; echo "--- screen:" >&2; screen >&2 || true; exit 1; }

# start CMD...: runs serpa in an 80x25 tmux pane inside $WORK (PANE_COLS and
# PANE_ROWS give another size)
start() {
  rm -f "$WORK/exit" "$WORK/pid"
  tmux -L "$SOCK" new-session -d -s e2e -x "${PANE_COLS:-80}" -y "${PANE_ROWS:-25}" \
    "cd '$WORK' && bash -c 'echo \$\$ > pid; exec env TERM=xterm-256color $*'; echo \"exit=\$?\" > '$WORK/exit'; sleep 30"
}
# stop: ends the tmux server of the last start. The next start gets a socket
# of its own, since a server being killed can still take a new session and
# then exit under it.
stop() {
  tmux -L "$SOCK" kill-server 2>/dev/null || true
  SOCK="serpa-e2e-$$-$RANDOM"
}
# the pid of the program started by start (after exec)
pid() { cat "$WORK/pid"; }
screen() { tmux -L "$SOCK" capture-pane -p -t e2e; }
keys() { tmux -L "$SOCK" send-keys -t e2e "$@"; }
# row N: the Nth row of the pane (1-based), trailing blanks removed
row() { screen | sed -n "${1}p" | sed 's/[[:space:]]*$//'; }
# wait_for TEXT [SECONDS]: until TEXT shows on the screen
wait_for() {
  local text="$1" secs="${2:-10}" i
  for ((i = 0; i < secs * 20; i++)); do
    if screen | grep -qF -- "$text"; then return 0; fi
    sleep 0.05
  done
  fail "did not see '$text'"
}
# wait_exit [SECONDS]: until serpa has ended; prints its exit code
wait_exit() {
  local secs="${1:-10}" i
  for ((i = 0; i < secs * 20; i++)); do
    if [[ -s "$WORK/exit" ]]; then sed 's/exit=//' "$WORK/exit"; return 0; fi
    sleep 0.05
  done
  fail "serpa did not end"
}
# wait_said LINE [SECONDS]: until the speech log holds LINE whole
wait_said() {
  local text="$1" secs="${2:-20}" i
  for ((i = 0; i < secs * 20; i++)); do
    grep -qxF -- "$text" "$SERPA_SPEECH_LOG" 2>/dev/null && return 0
    sleep 0.05
  done
  fail "did not hear '$text'"
}
# gone PATTERN [SECONDS]: until no process's command line matches PATTERN
gone() {
  local pattern="$1" secs="${2:-20}" i
  for ((i = 0; i < secs * 20; i++)); do
    pgrep -f -- "$pattern" >/dev/null || return 0
    sleep 0.05
  done
  return 1
}
# prompt: until the interpreter's first prompt stands alone on a row
prompt() {
  local i
  for ((i = 0; i < 600; i++)); do
    screen | grep -qx '>>>' && return 0
    sleep 0.05
  done
  fail "no prompt"
}
# start_interactive: serpa without a script, at its first prompt (the script
# question, when asked, is given up)
start_interactive() {
  start "$SERPA" --terminal
  local i
  for ((i = 0; i < 600; i++)); do
    if screen | grep -qF "Nome do Script"; then keys Escape; break; fi
    if screen | grep -qx ">>>"; then break; fi
    sleep 0.05
  done
  prompt
}
