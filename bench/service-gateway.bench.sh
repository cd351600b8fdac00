#!/usr/bin/env bash
# Gateway fan-out: 200 clients, one message every 10 ms for 10 s, on loopback.
set -euo pipefail
cd "$(dirname "$0")/.."
exec node --import tsx bench/service-gateway.ts
