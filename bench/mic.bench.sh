#!/usr/bin/env bash
# The microphone's audio processors: time per 128-sample render block, in WebAssembly under
# Node and natively, against the 2.67 ms a block lasts at 48 kHz.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build-dsp >/dev/null
cmake -S dsp -B build/dsp-bench -DCMAKE_BUILD_TYPE=Release -DJABBERDEN_DSP_TESTS=OFF >/dev/null
cmake --build build/dsp-bench --target dsp_bench >/dev/null
native=$(build/dsp-bench/dsp_bench)
npx tsx bench/mic.bench.ts "$native"
