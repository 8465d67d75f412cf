#!/usr/bin/env bash
# Installs what is needed, builds everything with warnings as errors, and runs every test
# (the GTK ones under Xvfb).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset ci
cmake --build --preset ci
ctest --preset ci "$@"
