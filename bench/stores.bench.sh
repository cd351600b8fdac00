#!/usr/bin/env bash
# Core stores: a ready snapshot of a large community, and 10,000 gateway events of a realistic mix.
set -euo pipefail
cd "$(dirname "$0")/.."
npx tsx bench/stores.bench.ts
