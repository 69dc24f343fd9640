#!/usr/bin/env bash
# Fails when a C++ source of the project does not follow .clang-format.
set -euo pipefail
cd "$(dirname "$0")/.."
format=${CLANG_FORMAT:-clang-format}
mapfile -t files < <(find app bench cli files harvest host record resources tests text \
    -name '*.cpp' -o -name '*.h' | sort)
"$format" --dry-run -Werror "${files[@]}"
