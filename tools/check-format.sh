#!/usr/bin/env bash
# Fails when a C++ file of the project differs from what .clang-format gives.
set -euo pipefail
cd "$(dirname "$0")/.."
git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run -Werror
