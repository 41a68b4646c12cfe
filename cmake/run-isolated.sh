#!/usr/bin/env bash
# Runs one test command in a private home: HOME, the XDG folders and TMPDIR point
# into a fresh temporary folder, so a test neither reads nor writes the user's
# files. Once the test has ended, the processes it left running (WebKit's network
# and web processes end a moment after their client) are waited for, for a bounded
# time, then ended; only then is the folder removed, so nothing is left behind.
# Exits with the test's status.
#
#   run-isolated.sh [--check-tmp] COMMAND [ARG...]
#
# --check-tmp: anything the command left in TMPDIR is listed and makes the exit
# status 1 (the test command runs a whole suite this way: each test's own folder
# is made in that TMPDIR and must be gone when the suite ends).
# LANTERNA_ISOLATION_WAIT: seconds to wait for left processes (default 30).
set -u
check_tmp=0
if [ "${1:-}" = --check-tmp ]; then
  check_tmp=1
  shift
fi

root=$(mktemp -d "${TMPDIR:-/tmp}/lanterna-test.XXXXXX") || {
  echo "run-isolated: cannot make a temporary folder in ${TMPDIR:-/tmp}" >&2
  exit 1
}
mkdir -p "$root/home" "$root/tmp" "$root/runtime"
chmod 0700 "$root" "$root/runtime"

export HOME=$root/home
export XDG_DATA_HOME=$HOME/.local/share
export XDG_CONFIG_HOME=$HOME/.config
export XDG_CACHE_HOME=$HOME/.cache
export XDG_STATE_HOME=$HOME/.local/state
export XDG_RUNTIME_DIR=$root/runtime
export TMPDIR=$root/tmp

# Every process the test starts inherits this mark; the ones still running after
# the test are found by it (they may have left the test's process group).
mark="LANTERNA_ISOLATION=$root"

# Processes that carry the mark (this script itself does not).
marked_pids() {
  grep -lzxF -- "$mark" /proc/[0-9]*/environ 2>/dev/null | sed -e 's|^/proc/||' -e 's|/environ$||'
}

env "$mark" "$@" &
child=$!
trap 'kill -TERM "$child" 2>/dev/null' TERM INT HUP
while :; do
  wait "$child"
  status=$?
  kill -0 "$child" 2>/dev/null || break
done
trap - TERM INT HUP

# Bounded wait for what the test left running, then TERM, then KILL.
limit=$((${LANTERNA_ISOLATION_WAIT:-30} * 10))
left=$(marked_pids)
for ((i = 0; i < limit && ${#left} > 0; i++)); do
  sleep 0.1
  left=$(marked_pids)
done
if [ -n "$left" ]; then
  for pid in $left; do
    echo "run-isolated: still running after the test ended, ended now: $pid $(tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null)" >&2
  done
  # shellcheck disable=SC2086
  kill -TERM $left 2>/dev/null
  for ((i = 0; i < 30; i++)); do
    left=$(marked_pids)
    [ -z "$left" ] && break
    sleep 0.1
  done
  # shellcheck disable=SC2086
  [ -n "$left" ] && kill -KILL $left 2>/dev/null && sleep 0.2
fi

if ((check_tmp)); then
  left=$(find "$root/tmp" -mindepth 1 -maxdepth 1)
  if [ -n "$left" ]; then
    echo "run-isolated: left in the temporary folder (a test ended at its time limit leaves its own):" >&2
    echo "$left" >&2
    [ "$status" -eq 0 ] && status=1
  fi
fi

if ! rm -rf "$root" 2>/dev/null; then
  chmod -R u+rwx "$root" 2>/dev/null
  rm -rf "$root" || echo "run-isolated: could not remove $root" >&2
fi
exit "$status"
