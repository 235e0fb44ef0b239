#!/bin/sh
# A longer fuzzing session of the directory reader (not part of CI).
# Usage: tools/fuzz-dirread.sh [seconds]   (default 300)
# Builds the libFuzzer target with clang in build-fuzz/ and keeps what it finds new in
# build-fuzz/fuzz-corpus; crashing inputs land in build-fuzz/fuzz-crashes/.
set -eu
cd "$(dirname "$0")/.."
seconds=${1:-300}
cmake -S . -B build-fuzz -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build-fuzz --target fuzz_dirread
mkdir -p build-fuzz/fuzz-corpus build-fuzz/fuzz-crashes
ASAN_OPTIONS=detect_leaks=0 build-fuzz/bin/fuzz_dirread -max_total_time="$seconds" \
  -artifact_prefix=build-fuzz/fuzz-crashes/ build-fuzz/fuzz-corpus tests/engine/fuzz/corpus
