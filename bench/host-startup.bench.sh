#!/usr/bin/env bash
# Host start-up and memory against a bare Qt WebEngine window (host-startup/bare_webengine.cpp),
# both measured the same way in one run under Xvfb: time from process start until the window is
# mapped (the host maps it on the client's app_ready, the bare window on its page's loadFinished),
# and total PSS of the process's session (itself and its QtWebEngineProcess children) once shown.
# Prints each as a ratio with its goal beside it; fails only when a window never appears.
set -euo pipefail
cd "$(dirname "$0")/.."

runs="${BENCH_RUNS:-5}"
out=build/bench
mkdir -p "$out"

# Rebuilt when the client or any host source is newer, so a stale host is never measured.
if [[ ! -x build/host/jabberden || client/dist/index.html -nt build/host/jabberden ||
  -n "$(find host -newer build/host/jabberden -print -quit)" ]]; then
  if [[ -f client/dist/index.html ]]; then
    scripts/build-host >/dev/null
  else
    echo "host-startup: no client build (client/dist); skipped"
    exit 0
  fi
fi

if [[ bench/host-startup/bare_webengine.cpp -nt "$out/bare_webengine" ]]; then
  # Qt is built position-independent and refuses code that is not.
  # shellcheck disable=SC2046
  g++ -std=c++20 -O2 -fPIC -o "$out/bare_webengine" bench/host-startup/bare_webengine.cpp \
    $(pkg-config --cflags --libs Qt6WebEngineWidgets Qt6Widgets)
fi
if [[ bench/host-startup/map_watch.c -nt "$out/map_watch" ]]; then
  gcc -O2 -o "$out/map_watch" bench/host-startup/map_watch.c -lX11
fi

work="$(mktemp -d)"
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill -- "-$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

# Our own display and session bus, each in a process group of its own.
exec 3<> <(:)
setsid Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
read -r -t 10 display <&3
export DISPLAY=":$display"
setsid dbus-daemon --session --nofork --print-address=4 --nopidfile 4>"$work/bus" >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 50); do [[ -s "$work/bus" ]] && break; sleep 0.1; done
DBUS_SESSION_BUS_ADDRESS="$(head -n1 "$work/bus")"
# Without it each program would autolaunch a bus of its own, outside its session.
if [[ -z "$DBUS_SESSION_BUS_ADDRESS" ]]; then
  echo "host-startup: the session bus did not start" >&2
  exit 1
fi
export DBUS_SESSION_BUS_ADDRESS NO_AT_BRIDGE=1 QT_QPA_PLATFORM=xcb
unset WAYLAND_DISPLAY
# A desktop has its Secret Service running already: start it now, so that only the first host
# run would otherwise pay for its activation.
dbus-send --session --print-reply --reply-timeout=5000 --dest=org.freedesktop.secrets \
  /org/freedesktop/secrets org.freedesktop.DBus.Peer.Ping >/dev/null 2>&1 || true
# The engine will not start as root with its sandbox on (CI runs as root).
if [[ "$(id -u)" == 0 ]]; then export QTWEBENGINE_DISABLE_SANDBOX=1; fi

# Sum of Pss (kB) over a process's session and its descendants. The program starts as a session
# leader; the engine's zygotes and renderers stay in its session, so a helper that was reparented
# to init is still counted.
tree_pss() {
  local root=$1 total=0 pid stat kb
  local -A seen=()
  local -a queue=("$root") fields kids
  for stat in /proc/[0-9]*/stat; do
    stat=$(cat "$stat" 2>/dev/null) || continue
    read -r -a fields <<<"${stat##*) }"
    [[ "${fields[3]}" == "$root" ]] && queue+=("${stat%% *}")
  done
  while ((${#queue[@]})); do
    pid=${queue[0]}
    queue=("${queue[@]:1}")
    [[ -n "${seen[$pid]:-}" ]] && continue
    seen[$pid]=1
    read -r -a kids <<<"$(cat /proc/"$pid"/task/*/children 2>/dev/null)"
    queue+=("${kids[@]}")
  done
  for pid in "${!seen[@]}"; do
    kb=$(awk '/^Pss:/ {print $2}' /proc/"$pid"/smaps_rollup 2>/dev/null || true)
    total=$((total + ${kb:-0}))
  done
  echo "$total"
}

# One run: prints "<ms to mapped> <pss kB>".
measure() {
  local name=$1
  shift
  local home="$work/home-$RANDOM$RANDOM"
  mkdir -p "$home/config" "$home/runtime"
  chmod 700 "$home/runtime"
  coproc WATCH { "$out/map_watch" "$name"; }
  read -r _ <&"${WATCH[0]}"  # "watching"
  local start
  start=$(date +%s%N)
  HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_RUNTIME_DIR="$home/runtime" setsid "$@" >/dev/null 2>&1 &
  local pid=$!
  local mapped=""
  read -r -t 20 mapped <&"${WATCH[0]}" || true
  if [[ -z "$mapped" ]]; then
    kill -- "-$pid" 2>/dev/null || true
    kill "$WATCH_PID" 2>/dev/null || true
    echo "fail 0"
    return
  fi
  sleep 2  # let the web process settle after the first paint
  local pss
  pss=$(tree_pss "$pid")
  kill -- "-$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  echo "$(((mapped - start) / 1000000)) $pss"
}

median() { sort -n | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : int((a[NR/2] + a[NR/2+1]) / 2)}'; }

declare -a host_ms host_kb bare_ms bare_kb
for _ in $(seq "$runs"); do
  read -r ms kb < <(measure "Jabberden" "$PWD/build/host/jabberden")
  host_ms+=("$ms")
  host_kb+=("$kb")
  read -r ms kb < <(measure "Bare Qt WebEngine" "$PWD/$out/bare_webengine")
  bare_ms+=("$ms")
  bare_kb+=("$kb")
done

if printf '%s\n' "${host_ms[@]}" "${bare_ms[@]}" | grep -q fail; then
  echo "host-startup: a window never appeared (host: ${host_ms[*]}; bare: ${bare_ms[*]})" >&2
  exit 1
fi

hm=$(printf '%s\n' "${host_ms[@]}" | median)
bm=$(printf '%s\n' "${bare_ms[@]}" | median)
hk=$(printf '%s\n' "${host_kb[@]}" | median)
bk=$(printf '%s\n' "${bare_kb[@]}" | median)
fallbacks=$(printf '%s\n' "${host_ms[@]}" | awk '$1 >= 2900' | wc -l)
printf 'runs: %s each (medians); start per run: host %s ms, bare %s ms\n' "$runs" "${host_ms[*]}" "${bare_ms[*]}"
if ((fallbacks > 0)); then
  echo "note: in $fallbacks of $runs runs the host's 3-second fallback revealed the window; the client never announced app_ready"
fi
# Goals are information only: these machines are too noisy to fail on a ratio.
# Judged on the printed (rounded) ratio, so that the verdict matches the figure beside it.
ratio() { awk -v a="$1" -v b="$2" -v g="$3" 'BEGIN {r = sprintf("%.2f", a / b); printf "%s (goal <= %.2f, %s)", r, g, (r + 0 <= g + 0) ? "met" : "not met"}'; }
printf 'start to app_ready (window mapped): host %d ms, bare Qt WebEngine %d ms, ratio %s\n' \
  "$hm" "$bm" "$(ratio "$hm" "$bm" 1.3)"
printf 'PSS once shown (process tree):      host %d MiB, bare Qt WebEngine %d MiB, ratio %s\n' \
  "$((hk / 1024))" "$((bk / 1024))" "$(ratio "$hk" "$bk" 1.25)"
