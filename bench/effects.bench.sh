#!/usr/bin/env bash
# The voice effects: time per 128-sample render block for each recipe, rendered offline in
# Chromium's own audio graph (SoundTouch's WebAssembly in its worklet included) and the pitch
# shifter's kernel under Node, against the 2.67 ms a block lasts at 48 kHz.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build-dsp >/dev/null
npx tsx bench/effects.bench.ts
