#!/usr/bin/env bash
# Message search: p50/p99 of 400 queries over 100,000 and 1,000,000 messages, through the service's storage.
set -euo pipefail
cd "$(dirname "$0")/.."
npx tsx bench/search.bench.ts
