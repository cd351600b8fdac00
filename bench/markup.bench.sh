#!/usr/bin/env bash
# Message markup: parse and excerpt throughput on realistic messages, and hostile input.
set -euo pipefail
cd "$(dirname "$0")/.."
npx tsx bench/markup.bench.ts
