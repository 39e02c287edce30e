#!/usr/bin/env bash
# Fails when a tracked C++ file differs from what clang-format makes of it (see .clang-format).
set -euo pipefail
cd "$(dirname "$0")/.."

mapfile -t files < <(git ls-files -- 'shell/*' 'src/*' 'zeph-core/*' 'common/*' 'bench/*' 'tools/*' |
  grep -E '\.(cpp|h|hpp|cc)$' | grep -vE '(^|/)(third_party|vendor|generated)/')
if ((${#files[@]} == 0)); then exit 0; fi
clang-format --dry-run -Werror "${files[@]}"
