#!/usr/bin/env bash
# Installs what is needed, builds everything with warnings as errors, and runs every test
# (the GTK ones under Xvfb); runs the unit and driver tests again under sanitizers and each
# fuzz target briefly; then builds the program for the end-to-end tests (local HTTPS
# origins, a trusted test certificate, the echo command) and runs those.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset ci
cmake --build --preset ci
ctest --preset ci "$@"
# The unit and headless-driver tests again under AddressSanitizer and UBSan, then a short
# run of every fuzz target over its corpus.
cmake --preset sanitize
cmake --build --preset sanitize
ctest --preset sanitize "$@"
cmake --preset fuzz
cmake --build --preset fuzz
ctest --preset fuzz "$@"
cmake --preset engine
cmake --build --preset engine
ctest --preset engine "$@"
