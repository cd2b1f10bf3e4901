# shellcheck shell=bash
# Shared by e2e/run and bench/run (sourced): a private X display and session bus, each started here and
# ended by its pid. Callers keep the pids in the array `started_pids` and end them in their trap.

# start_display DIR: starts Xvfb on a display it picks itself (always our own, even when DISPLAY is
# set, so runs are repeatable) and exports DISPLAY.
start_display() {
  local dir=$1 number="" i
  Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp -noreset \
    3>"$dir/display" >"$dir/xvfb.log" 2>&1 </dev/null &
  started_pids+=($!)
  for ((i = 0; i < 100; i++)); do
    number=$(cat "$dir/display" 2>/dev/null || true)
    [ -n "$number" ] && break
    kill -0 "${started_pids[-1]}" 2>/dev/null || break
    sleep 0.1
  done
  if [ -z "$number" ]; then
    echo "could not start Xvfb:" >&2
    cat "$dir/xvfb.log" >&2
    return 1
  fi
  export DISPLAY=":$number"
}

# start_session_bus DIR: a session bus without service activation, so nothing asks for accessibility
# or other desktop services and no daemon is started behind our back; exports DBUS_SESSION_BUS_ADDRESS.
start_session_bus() {
  local dir=$1 address="" i
  cat >"$dir/session-bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=$dir</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF
  dbus-daemon --config-file="$dir/session-bus.conf" --nofork --print-address=4 \
    4>"$dir/session-bus.address" >"$dir/session-bus.log" 2>&1 </dev/null &
  started_pids+=($!)
  for ((i = 0; i < 100; i++)); do
    address=$(head -n1 "$dir/session-bus.address" 2>/dev/null || true)
    [ -n "$address" ] && break
    sleep 0.1
  done
  if [ -z "$address" ]; then
    echo "could not start a session bus:" >&2
    cat "$dir/session-bus.log" >&2
    return 1
  fi
  export DBUS_SESSION_BUS_ADDRESS=$address
  export NO_AT_BRIDGE=1
}

# stop_started: ends every process we started, newest first, by pid.
stop_started() {
  local i
  for ((i = ${#started_pids[@]} - 1; i >= 0; i--)); do
    kill "${started_pids[i]}" 2>/dev/null || true
  done
  for ((i = ${#started_pids[@]} - 1; i >= 0; i--)); do
    wait "${started_pids[i]}" 2>/dev/null || true
  done
  started_pids=()
}
