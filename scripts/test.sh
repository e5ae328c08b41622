#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test through CTest.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
torvel_install_missing
torvel_build build -DCMAKE_BUILD_TYPE=Release
cd build
ctest --output-on-failure --timeout 600 "$@"
