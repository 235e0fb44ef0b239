#!/usr/bin/env bash
# Installs what is missing, builds Kestrune and runs the whole test suite.
set -euo pipefail
cd "$(dirname "$0")"
source tools/deps.sh
install_missing_packages
configure_and_build
cd build
QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}" ctest --output-on-failure -j"$(nproc)" "$@"
