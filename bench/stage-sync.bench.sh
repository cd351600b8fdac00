#!/usr/bin/env bash
# Stage sync: two members watching one stage play a Dumpert stream (a stand-in Dumpert over
# HTTPS); how far apart their pictures are over 60 s (p50, p99, max), against two bare hls.js
# pages started at the same wall-clock instant in the same run.
set -euo pipefail
cd "$(dirname "$0")/.."
[ -f client/dist/index.html ] || npm run build -w @jabberden/client >/dev/null
exec node --import tsx bench/stage-sync.ts
