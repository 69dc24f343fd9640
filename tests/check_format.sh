#!/usr/bin/env bash
# Fails when a C++ source of the project does not follow .clang-format. The files are what git
# knows of (tracked, or new and not ignored), so a new folder is checked without being listed.
set -euo pipefail
cd "$(dirname "$0")/.."
format=${CLANG_FORMAT:-clang-format}
if ! command -v "$format" >/dev/null 2>&1; then
    echo "check_format: clang-format not found ('$format'); install it (scripts/install-deps.sh does)" >&2
    exit 1
fi
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    mapfile -t files < <(git ls-files --cached --others --exclude-standard -- '*.cpp' '*.h' | sort)
else
    mapfile -t files < <(find . -path ./build -prune -o \( -name '*.cpp' -o -name '*.h' \) -print | sort)
fi
"$format" --dry-run -Werror "${files[@]}"
