#!/usr/bin/env bash
# Fails when a C++ file differs from .clang-format. Checks the files changed by the last commit and
# the uncommitted ones; --all checks the whole tree.
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$ROOT"
if [[ ${1:-} == --all ]]; then
    mapfile -t files < <(git ls-files '*.cpp' '*.h')
else
    mapfile -t files < <({ git diff --name-only HEAD~1 HEAD 2>/dev/null || true; git diff --name-only HEAD; } |
        grep -E '\.(cpp|h)$' | sort -u)
fi
checked=()
for f in "${files[@]}"; do
    [[ -f $f ]] && checked+=("$f")
done
((${#checked[@]})) || { echo "format: no C++ files to check"; exit 0; }
clang-format --dry-run -Werror "${checked[@]}"
echo "format: ${#checked[@]} files match .clang-format"
