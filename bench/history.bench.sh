#!/usr/bin/env bash
# Message history: 10,000 live events into 50,000 held messages in 20 stretches, and 100 page loads.
set -euo pipefail
cd "$(dirname "$0")/.."
npx tsx bench/history.bench.ts
