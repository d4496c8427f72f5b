#!/usr/bin/env bash
# Runs the real editor on a display of its own (Xvfb) beside the JACK server
# of scripts/with-jack: start-up through About and the device setup to the
# main window, its ports visible to jack_lsp, then "E X I T", after which its
# ports are gone. Clicks land at the controls' places, in pixels from each
# window's corner (15 twips to the pixel).
#   editor_smoke_test.sh PATH/TO/velmora
set -euo pipefail
editor=$1

if [[ -z ${JACK_DEFAULT_SERVER:-} ]]; then
  echo "needs a JACK server: run it through scripts/with-jack (./test does)"
  exit 77
fi
jack_lsp -s "$JACK_DEFAULT_SERVER" >/dev/null 2>&1 || { echo "the JACK server $JACK_DEFAULT_SERVER does not answer" >&2; exit 1; }

work=$(mktemp -d -t velmora-smoke.XXXXXX)
xvfb_pid="" editor_pid=""
cleanup() {
  [[ -n $editor_pid ]] && kill "$editor_pid" 2>/dev/null || true
  [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "smoke: $*" >&2
  echo "--- the editor said:" >&2
  cat "$work/editor.log" >&2 || true
  exit 1
}

# A display number no one uses.
for display in $(seq 91 199); do
  [[ -e /tmp/.X11-unix/X$display || -e /tmp/.X$display-lock ]] || break
done
Xvfb ":$display" -screen 0 1600x1200x24 -nolisten tcp -noreset >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do [[ -e /tmp/.X11-unix/X$display ]] && break; sleep 0.1; done
export DISPLAY=":$display"
unset QT_QPA_PLATFORM

"$editor" >"$work/editor.log" 2>&1 &
editor_pid=$!

# The visible window of the editor that is WIDTHxHEIGHT pixels, waited for.
window_of_size() {
  local size=$1
  for _ in $(seq 200); do
    kill -0 "$editor_pid" 2>/dev/null || fail "the editor ended before showing a ${size} window"
    for window in $(xdotool search --onlyvisible --pid "$editor_pid" 2>/dev/null); do
      if xdotool getwindowgeometry "$window" 2>/dev/null | grep -q "Geometry: $size\$"; then
        echo "$window"
        return
      fi
    done
    sleep 0.1
  done
  fail "no ${size} window came up"
}

click() {  # window, x, y in pixels from its corner
  xdotool mousemove --window "$1" "$2" "$3" click 1
}

ports_of_editor() {
  jack_lsp 2>/dev/null | grep -E '^VELMORA(-[0-9]+)?:' || true
}

about=$(window_of_size 252x263)
click "$about" 196 240          # "OK" at 2400,3420 (1095 x 375)
setup=$(window_of_size 416x152)  # the devices, and the strip of options under them
click "$setup" 371 18           # "Ok" at 5070,90 (1005 x 375)
main=$(window_of_size 792x551)

ports=$(ports_of_editor)
grep -qx 'VELMORA:VELMORA' <<<"$ports" || fail "its virtual output is not on the JACK server; ports: $ports"

click "$main" 744 513           # "E X I T" at 10620,7470 (1095 x 465)
for _ in $(seq 100); do kill -0 "$editor_pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$editor_pid" 2>/dev/null && fail "the editor is still running after E X I T"
status=0
wait "$editor_pid" || status=$?
editor_pid=""
((status == 0)) || fail "the editor ended with status $status"

ports=$(ports_of_editor)
[[ -z $ports ]] || fail "its ports are still on the JACK server: $ports"
echo "smoke: start-up, ports on JACK and E X I T all fine"
