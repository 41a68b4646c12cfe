#!/usr/bin/env bash
# Runs one test command on an X display and a session bus of its own: a private
# Xvfb (it picks a free display number itself and writes it to a pipe once clients
# can connect, so no numbers are guessed and no other server's lock is raced) and a
# private dbus-daemon, whose socket lives in a temporary folder. The command sees
# them as DISPLAY and DBUS_SESSION_BUS_ADDRESS; its windows, focus, pointer and
# keys are its own, whatever other tests run beside it. Both servers are ended
# when the command ends, when this script is told to stop (TERM, INT, HUP), or
# when a server does not start; nothing is left in TMPDIR or /tmp.
# Exits with the command's status (1 when a server does not start).
#
#   own-display.sh COMMAND [ARG...]
#
# LANTERNA_OWN_DISPLAY_WAIT: seconds each server may take to start (default 30).
# shellcheck disable=SC2317  # the functions the traps call look unreachable to it
set -u

screen=1600x1000x24
wait_tenths=$((${LANTERNA_OWN_DISPLAY_WAIT:-30} * 10))

work=$(mktemp -d "${TMPDIR:-/tmp}/own-display.XXXXXX") || {
  echo "own-display: cannot make a temporary folder in ${TMPDIR:-/tmp}" >&2
  exit 1
}
xvfb_pid=
bus_pid=
# The services the bus starts (the accessibility bus and registry GTK asks for,
# and what they start) inherit this mark; they are ended with the bus.
mark="LANTERNA_OWN_DISPLAY_BUS=$work"
display=
child=
status=1

# Waits (bounded: 5 s) for a server told to end, then KILLs it. Returns 1 when it
# had to be killed.
await_end() {
  local pid=$1 i
  [ -n "$pid" ] || return 0
  for ((i = 0; i < 250; i++)); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.02
  done
  if kill -0 "$pid" 2>/dev/null; then
    echo "own-display: $2 did not end within 5 s of TERM, killed" >&2
    kill -KILL "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    return 1
  fi
  wait "$pid" 2>/dev/null
  return 0
}

bus_services() {
  grep -lzxF -- "$mark" /proc/[0-9]*/environ 2>/dev/null | sed -e 's|^/proc/||' -e 's|/environ$||'
}

# TERM to what the bus started, a bounded wait (3 s), then KILL.
end_bus_services() {
  local left i
  left=$(bus_services)
  for ((i = 0; i < 150 && ${#left} > 0; i++)); do
    # shellcheck disable=SC2086
    kill -TERM $left 2>/dev/null
    sleep 0.02
    left=$(bus_services)
  done
  # shellcheck disable=SC2086
  [ -n "$left" ] && kill -KILL $left 2>/dev/null
  return 0
}

teardown() {
  trap "" TERM INT HUP
  if [ -n "$child" ] && kill -0 "$child" 2>/dev/null; then
    kill -TERM "$child" 2>/dev/null
  fi
  if [ -n "$child" ] && ! kill -0 "$xvfb_pid" 2>/dev/null; then
    echo "own-display: the X server ended before the test did; its output:" >&2
    cat "$work/xvfb.log" >&2
  fi
  # shellcheck disable=SC2086
  [ -n "$bus_pid$xvfb_pid" ] && kill -TERM $bus_pid $xvfb_pid 2>/dev/null
  end_bus_services
  await_end "$bus_pid" dbus-daemon
  if ! await_end "$xvfb_pid" Xvfb && [ -n "$display" ]; then
    # A killed server leaves its lock and socket; they are removed when they are its own.
    if [ "$(tr -d ' \n' <"/tmp/.X$display-lock" 2>/dev/null)" = "$xvfb_pid" ]; then
      rm -f "/tmp/.X$display-lock" "/tmp/.X11-unix/X$display"
    fi
  fi
  rm -rf "$work"
}
trap teardown EXIT

# Told to stop: the command is asked to end (its status then comes back through
# the wait below); before it runs, this script just ends (EXIT tears down).
on_signal() {
  if [ -n "$child" ]; then
    kill -TERM "$child" 2>/dev/null
  else
    exit "$1"
  fi
}
trap 'on_signal 143' TERM
trap 'on_signal 130' INT
trap 'on_signal 129' HUP

# Starts a server in the background with its descriptor 3 on a pipe, its output
# going to `log`, and reads the first line it writes there (the display number,
# the bus address) for a bounded time. Its process id goes into the variable named
# `pid_var` at once, so that a stop meanwhile ends it too; the line goes into
# `ready_line`. Returns 1 (the server's output shown) when the server ended first
# or the bound passed.
start_server() {
  local name=$1 pid_var=$2 log=$3 fd i pid part
  shift 3
  rm -f "$work/ready"
  mkfifo "$work/ready" || return 1
  "$@" 3>"$work/ready" >"$log" 2>&1 &
  pid=$!
  printf -v "$pid_var" %s "$pid"
  # Read and write, so that the open returns at once and waits for no writer.
  exec {fd}<>"$work/ready"
  ready_line=
  # A read that times out keeps what it read so far (the server may write the
  # line in more than one piece, e.g. Xvfb its number and then the line's end).
  for ((i = 0; i < wait_tenths; i++)); do
    if read -r -t 0.1 -u "$fd" part; then
      ready_line+=$part
      [ -n "$ready_line" ] && break
    else
      ready_line+=$part
    fi
    kill -0 "$pid" 2>/dev/null || break
  done
  exec {fd}<&-
  rm -f "$work/ready"
  if ((i < wait_tenths)) && [ -n "$ready_line" ] && kill -0 "$pid" 2>/dev/null; then
    return 0
  fi
  if kill -0 "$pid" 2>/dev/null; then
    echo "own-display: $name was not ready within $((wait_tenths / 10)) s (waiting in" \
      "$(cat "/proc/$pid/wchan" 2>/dev/null)); its output:" >&2
  else
    echo "own-display: $name ended at its start; its output:" >&2
  fi
  cat "$log" >&2
  return 1
}

start_server Xvfb xvfb_pid "$work/xvfb.log" \
  Xvfb -displayfd 3 -nolisten tcp -screen 0 "$screen" || exit 1
display=$ready_line
# The suite's own display and bus are not reachable from the command, nor from
# the services the private bus starts.
unset XAUTHORITY WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS DBUS_SESSION_BUS_PID \
  DBUS_SESSION_BUS_WINDOWID
export DISPLAY=":$display"
start_server dbus-daemon bus_pid "$work/bus.log" \
  env "$mark" dbus-daemon --session --nofork --nopidfile --nosyslog \
  --address="unix:dir=$work" --print-address=3 || exit 1
export DBUS_SESSION_BUS_ADDRESS=$ready_line

"$@" &
child=$!
while :; do
  wait "$child"
  status=$?
  kill -0 "$child" 2>/dev/null || break
done
exit "$status"
