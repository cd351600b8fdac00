#!/usr/bin/env bash
# Contract parsing: ready snapshot and message page, validation next to JSON.parse.
set -euo pipefail
cd "$(dirname "$0")"
npx tsx contract.bench.ts
echo
JITLESS=1 npx tsx contract.bench.ts
