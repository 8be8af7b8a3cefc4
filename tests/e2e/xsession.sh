# Helpers for end-to-end checks in a real X session: sourced by the scripts
# of this folder, which run inside `xvfb-run` with openbox as window manager.

# Every wait here scales with the machine: TP_E2E_TIMEOUT_SCALE (sanitizer
# builds are slower) times the load per core when that is above 1, read
# again at every poll, so a wait that began on a quiet machine grows when
# the machine gets busy. The programs a test starts write their output into
# the test's artifacts folder ($TP_E2E_ARTIFACTS): xvfb.log, openbox.log,
# program.log; a failing test prints them.

# artifacts: the folder of this test's logs, made when missing; a scratch
# folder of its own when the caller names none.
: "${TP_E2E_ARTIFACTS:=$(mktemp -d)}"
export TP_E2E_ARTIFACTS
artifacts=$TP_E2E_ARTIFACTS
mkdir -p "$artifacts"

# scaled_us <seconds>: the wait of <seconds> under the present load, in
# microseconds. The load is the larger of the one-minute average and the
# tasks that are runnable right now (this awk among them).
scaled_us() {
  awk -v s="$1" -v base="${TP_E2E_TIMEOUT_SCALE:-1}" -v cores="$(nproc)" '{
    split($4, now, "/"); load = $1; if (now[1] - 1 > load) load = now[1] - 1
    f = load / cores; if (f < 1) f = 1
    printf "%d\n", s * base * f * 1000000 }' /proc/loadavg
}

# poll_until <what> <seconds> <command...>: runs the command every 0.1 s
# until it succeeds; gives up when <seconds>, scaled, have passed. Waits
# that took longer than a second are noted, with the load, on standard error.
poll_until() {
  local what=$1 seconds=$2; shift 2
  local start=${EPOCHREALTIME/./} waited
  while :; do
    if "$@"; then
      waited=$(( ${EPOCHREALTIME/./} - start ))
      [ "$waited" -gt 1000000 ] && echo "waited $((waited / 1000)) ms for $what (load $(cut -d' ' -f1-4 /proc/loadavg))" >&2
      return 0
    fi
    waited=$(( ${EPOCHREALTIME/./} - start ))
    if [ "$waited" -gt "$(scaled_us "$seconds")" ]; then
      echo "gave up on $what after $((waited / 1000)) ms (load $(cut -d' ' -f1-4 /proc/loadavg))" >&2
      return 1
    fi
    sleep 0.1
  done
}

# show_logs: the end of every log in the artifacts folder, for a failure report.
show_logs() {
  local f
  for f in "$artifacts"/*.log; do
    [ -s "$f" ] || continue
    echo "---- $(basename "$f") (in $artifacts) ----"
    tail -n 40 "$f"
  done
}

# reexec_in_xvfb <screen geometry> "$0" "$@": called at the top of a script,
# outside an X session it starts the script again inside a fresh Xvfb, with
# a session bus of its own as every desktop session has (without one, Qt's
# D-Bus thread keeps trying to reach a bus until the program exits).
# -noreset: by default the server starts over whenever its last client
# leaves, and a client that connects in that moment is turned away. Before
# openbox is up, each poll of the root window is such a last client, and
# openbox, slower to start on a busy machine, then failed with "Failed to
# open the display" and never claimed the screen.
reexec_in_xvfb() {
  [ -n "${TP_IN_XVFB:-}" ] && return 0
  export TP_IN_XVFB=1
  rm -f "$artifacts"/*.log
  exec dbus-run-session -- xvfb-run -a -e "$artifacts/xvfb.log" -s "-screen 0 $1 -noreset" "${@:2}"
}

# begin_x_session: the program talks to X, a scratch folder ($workdir) is
# made, and openbox started; both go when the script ends, and a failing
# script shows the logs of what it started.
begin_x_session() {
  export QT_QPA_PLATFORM=xcb
  workdir=$(mktemp -d)
  trap 'status=$?; kill ${wm_pid:-} 2>/dev/null || true; rm -rf "$workdir"; [ $status -eq 0 ] || show_logs' EXIT
  start_window_manager
}

# start_program <program>: a copy of the program in the scratch folder (it
# writes its skin module next to itself), started with its output in the
# artifacts; sets pid.
start_program() {
  cp "$1" "$workdir/"
  "$workdir/$(basename "$1")" >"$artifacts/program.log" 2>&1 &
  pid=$!
}

wm_claimed_screen() {
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'
}

start_window_manager() {
  openbox --sm-disable >"$artifacts/openbox.log" 2>&1 &
  wm_pid=$!
  # openbox is up when it has claimed the root window's WM selection.
  poll_until "the window manager" 5 wm_claimed_screen && return 0
  if kill -0 "$wm_pid" 2>/dev/null; then
    echo "window manager did not start: openbox (pid $wm_pid) runs but has not claimed the screen" >&2
  else
    local st=0
    wait "$wm_pid" || st=$?
    echo "window manager did not start: openbox ended with status $st" >&2
  fi
  return 1
}

visible_window_named() {
  wid=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1 || true)
  [ -n "$wid" ]
}

# wait_for_window <title regex>: prints the window id of the visible match.
wait_for_window() {
  local wid=""
  poll_until "a window named '$1'" 15 visible_window_named "$1" && { echo "$wid"; return 0; }
  echo "no window named '$1' appeared" >&2
  return 1
}

framed() {
  xprop -id "$1" _NET_FRAME_EXTENTS 2>/dev/null | grep -q ' = '
}

# wait_for_frame <window id>: waits until the window manager has framed the
# window (it then publishes the frame's extents).
wait_for_frame() {
  poll_until "the frame of window $1" 10 framed "$1" && return 0
  echo "window $1 was not framed by the window manager" >&2
  return 1
}

focused() {
  xdotool windowactivate --sync "$1" >/dev/null 2>&1 || true
  [ "$(xdotool getactivewindow 2>/dev/null)" = "$1" ]
}

# wait_for_focus <window id>: activates the window and waits until it has
# the input focus, so that keys typed next reach it.
wait_for_focus() {
  poll_until "the focus on window $1" 10 focused "$1" && return 0
  echo "window $1 did not take the focus" >&2
  return 1
}

# wait_for_exit <pid> <seconds>: waits for the process (a child of this
# shell: call it directly, not in a command substitution) and sets
# exit_status to its status, or to "timeout".
wait_for_exit() {
  local pid=$1
  exit_status=timeout
  if poll_until "process $pid to end" "$2" not_running "$pid"; then
    exit_status=0
    wait "$pid" || exit_status=$?
    return 0
  fi
  kill "$pid" 2>/dev/null || true
}

not_running() {
  ! kill -0 "$1" 2>/dev/null
}
