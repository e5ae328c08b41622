#!/usr/bin/env bash
# Installs what is missing, builds, and starts the calculator.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
torvel_install_missing
torvel_build build -DCMAKE_BUILD_TYPE=Release
exec build/ui/TorvelAngle
