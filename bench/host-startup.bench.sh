#!/usr/bin/env bash
# Host start-up and memory against a bare WebKitGTK window, both measured the same way in one
# run under Xvfb: time from process start until the window is mapped (the host maps it on the
# client's app_ready), and total PSS of the process and its WebKit processes once shown.
set -euo pipefail
cd "$(dirname "$0")/.."

runs="${BENCH_RUNS:-5}"
out=build/bench
mkdir -p "$out"

if [[ ! -x build/host/jabberden || client/dist/index.html -nt build/host/jabberden ]]; then
  if [[ -f client/dist/index.html ]]; then
    scripts/build-host >/dev/null
  else
    echo "host-startup: no client build (client/dist); skipped"
    exit 0
  fi
fi

flags="$(pkg-config --cflags --libs gtk+-3.0 webkit2gtk-4.1)"
if [[ bench/host-startup/bare_webview.cpp -nt "$out/bare_webview" ]]; then
  # shellcheck disable=SC2086
  g++ -std=c++20 -O2 -o "$out/bare_webview" bench/host-startup/bare_webview.cpp $flags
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
setsid dbus-daemon --session --fork=no --print-address=4 --nopidfile 4>"$work/bus" >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 50); do [[ -s "$work/bus" ]] && break; sleep 0.1; done
DBUS_SESSION_BUS_ADDRESS="$(head -n1 "$work/bus")"
export DBUS_SESSION_BUS_ADDRESS NO_AT_BRIDGE=1 GTK_A11Y=none

# Sum of Pss (kB) over a process and all its descendants.
tree_pss() {
  local root=$1 total=0 pid
  local -a queue=("$root") all=()
  while ((${#queue[@]})); do
    pid=${queue[0]}
    queue=("${queue[@]:1}")
    all+=("$pid")
    for child in $(cat /proc/"$pid"/task/*/children 2>/dev/null); do queue+=("$child"); done
  done
  for pid in "${all[@]}"; do
    kb=$(awk '/^Pss:/ {print $2}' /proc/"$pid"/smaps_rollup 2>/dev/null || echo 0)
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
  read -r ready <&"${WATCH[0]}"
  local start
  start=$(date +%s%N)
  HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_RUNTIME_DIR="$home/runtime" setsid "$@" >/dev/null 2>&1 &
  local pid=$!
  local mapped=""
  read -r -t 20 mapped <&"${WATCH[0]}" || true
  if [[ -z "$mapped" ]]; then
    kill -- "-$pid" 2>/dev/null || true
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
for i in $(seq "$runs"); do
  read -r ms kb < <(measure "Jabberden" "$PWD/build/host/jabberden")
  host_ms+=("$ms")
  host_kb+=("$kb")
  read -r ms kb < <(measure "Bare WebKitGTK" "$PWD/$out/bare_webview")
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
printf 'runs: %s each (medians)\n' "$runs"
if ((hm >= 2900)); then
  echo "note: the host's 3-second fallback revealed the window; the client never announced app_ready"
fi
printf 'start to app_ready (window mapped): host %d ms, bare WebKitGTK %d ms, ratio %.2f\n' \
  "$hm" "$bm" "$(awk -v a="$hm" -v b="$bm" 'BEGIN {print a / b}')"
printf 'PSS once shown (process tree):      host %d MiB, bare WebKitGTK %d MiB, ratio %.2f\n' \
  "$((hk / 1024))" "$((bk / 1024))" "$(awk -v a="$hk" -v b="$bk" 'BEGIN {print a / b}')"
