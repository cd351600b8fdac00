#!/usr/bin/env bash
# Timeline scrolling: a channel of 10,000 messages of mixed sizes, scrolled from
# its newest message to its first in Chromium; frame times and the JS heap.
set -euo pipefail
cd "$(dirname "$0")/.."
[ -f client/dist/index.html ] || npm run build -w @jabberden/client >/dev/null
exec node --import tsx bench/timeline.ts
