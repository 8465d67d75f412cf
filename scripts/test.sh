#!/usr/bin/env bash
# Installs what is needed, builds everything with warnings as errors, and runs every test
# (the GTK ones under Xvfb); then builds the program for the end-to-end tests (local HTTPS
# origins, a trusted test certificate, the echo command) and runs those.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset ci
cmake --build --preset ci
ctest --preset ci "$@"
cmake --preset engine
cmake --build --preset engine
ctest --preset engine "$@"
