#!/usr/bin/env bash
# Voice mouth-to-ear delay on loopback: a beep's onset in the sent track to its onset in the
# other member's output, through the development service's voice room and through a bare pair
# of plain RTCPeerConnections in the same run; p50, p99 and their ratio.
set -euo pipefail
cd "$(dirname "$0")/.."
[ -f "${JABBERDEN_CLIENT_DIST:-client/dist}/index.html" ] || npm run build -w @jabberden/client >/dev/null
exec node --import tsx bench/voice-delay.ts
