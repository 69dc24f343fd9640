#!/usr/bin/env bash
# The record and the keyword queue on a PostgreSQL server of their own (Debian's postgresql
# package), on loopback, flushing to disk as a real server does: starts it with
# tests/support/postgres_server.sh, runs postgres_bench, removes it.
#   bench/postgres_bench.sh build/release
set -euo pipefail
build=${1:-build/release}
here=$(cd "$(dirname "$0")/.." && pwd)
state=$(mktemp -d /tmp/velmofax-bench-postgres.XXXXXX)
trap 'bash "$here/tests/support/postgres_server.sh" remove "$state" >/dev/null 2>&1 || true' EXIT
url=$(POSTGRES_SERVER_DURABLE=1 bash "$here/tests/support/postgres_server.sh" start "$state")
echo "server: $url" >&2
VELMOFAX_BENCH_POSTGRES_URL="$url" "$build/bench/postgres_bench" "${@:2}"
