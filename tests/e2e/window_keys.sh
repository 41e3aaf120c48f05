#!/usr/bin/env bash
# serpa in its window under Xvfb: keys typed with xdotool reach the key queue
# as their codes (F1, Shift+Insert, Alt+A, a braille chord in mode 1), and a
# screenshot of the window shows the rows written.
set -euo pipefail
BUILD="${SERPA_BUILD_DIR:?}"
for tool in Xvfb xdotool import convert; do
  if ! command -v "$tool" >/dev/null; then echo "skip: $tool missing"; exit 0; fi
done
WORK="$(mktemp -d)"
XVFB_PID=""
SERPA_PID=""
cleanup() {
  [[ -n "$SERPA_PID" ]] && kill -9 "$SERPA_PID" 2>/dev/null || true
  [[ -n "$XVFB_PID" ]] && kill "$XVFB_PID" 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

exec 3>"$WORK/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 2>"$WORK/xvfb.log" &
XVFB_PID=$!
exec 3>&-
for ((i = 0; i < 100; i++)); do [[ -s "$WORK/display" ]] && break; sleep 0.05; done
[[ -s "$WORK/display" ]] || fail "Xvfb did not start"
export DISPLAY=":$(head -1 "$WORK/display")"

export AUDIRE_DIR="$WORK/config"
mkdir -p "$AUDIRE_DIR"
printf '[VIDEO]\r\nLARGURALETRA=10\r\nALTURALETRA=20\r\nCANTOTELA=NS\r\n[BRAILLE]\r\nMODO=1\r\n' >"$AUDIRE_DIR/AUDIRE.INI"
export SERPA_AUDIO=null
export SERPA_SPEECH_LOG="$WORK/speech.log"
export SERPA_KEY_LOG="$WORK/keys.log"
cat >"$WORK/s.py" <<'PY'
print("ALFA beta 123")
print("Segunda linha")
PY
cd "$WORK"
"$BUILD/serpa" --window s.py >"$WORK/serpa.out" 2>&1 &
SERPA_PID=$!
disown "$SERPA_PID"

for ((i = 0; i < 300; i++)); do
  grep -q "Segunda linha" "$SERPA_SPEECH_LOG" 2>/dev/null && break
  sleep 0.05
done
grep -q "Segunda linha" "$SERPA_SPEECH_LOG" 2>/dev/null || fail "the script's output was not spoken"
sleep 0.3  # the prompt settles
WID="$(xdotool search --name '^serpa' | head -1)"
[[ -n "$WID" ]] || fail "no window"
import -window "$WID" "$WORK/shot.png"
convert "$WORK/shot.png" "$WORK/shot.ppm"
printf '%s\n' "Serpa - v1.1" "" "s.py" "" "ALFA beta 123" "Segunda linha" >"$WORK/rows"

xdotool key F1
xdotool key shift+Insert
xdotool keydown alt key a keyup alt
xdotool keydown f keydown d
sleep 0.1
xdotool keyup f keyup d
for ((i = 0; i < 100; i++)); do
  [[ "$(wc -l <"$SERPA_KEY_LOG" 2>/dev/null || echo 0)" -ge 7 ]] && break
  sleep 0.05
done
got="$(tr '\n' ' ' <"$SERPA_KEY_LOG" 2>/dev/null || true)"
[[ "$got" == "0 59 0 254 0 30 98 " ]] || fail "key codes: '$got'"

# The chord's letter opened the line editor, which the first Esc leaves;
# the second ends the run in order, and the program with it.
xdotool key Escape
sleep 0.5
xdotool key Escape
for ((i = 0; i < 200; i++)); do kill -0 "$SERPA_PID" 2>/dev/null || break; sleep 0.05; done
kill -0 "$SERPA_PID" 2>/dev/null && fail "Esc did not end serpa"
grep -q "^speak: Saindo$" "$SERPA_SPEECH_LOG" || fail "Saindo not said"
SERPA_PID=""

# Read after serpa has gone: the reading opens a window of its own, which
# would take the keyboard focus.
SERPA_WINDOW_SHOT="$WORK/shot.ppm" SERPA_WINDOW_SHOT_ROWS="$WORK/rows" \
  "$BUILD/test_console" --gtest_filter=WindowTest.ScreenshotShowsRows --gtest_brief=1 >"$WORK/ocr.out" 2>&1 ||
  { cat "$WORK/ocr.out" >&2; fail "the screenshot does not show the rows written"; }
grep -q "SKIPPED" "$WORK/ocr.out" && { cat "$WORK/ocr.out" >&2; fail "screenshot check skipped"; }
echo "ok"
