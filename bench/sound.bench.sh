#!/usr/bin/env bash
# Soundboard playback: event to first output sample, cached and just uploaded, with the
# page's frames meanwhile; and the sound cache at its 96 MiB budget.
set -euo pipefail
cd "$(dirname "$0")/.."
[ -f client/dist/index.html ] || npm run build -w @jabberden/client >/dev/null
exec node --import tsx bench/sound.ts
