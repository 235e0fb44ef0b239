#!/usr/bin/env bash
# Installs what is missing, builds Kestrune and starts it.
set -euo pipefail
cd "$(dirname "$0")"
source tools/deps.sh
install_missing_packages
configure_and_build
exec build/bin/kestrune "$@"
