#!/usr/bin/env bash
# A PostgreSQL server of its own for the tests and benchmarks: Debian's server programs, a
# cluster made with initdb in a temporary folder, listening on a free loopback port (127.0.0.1
# only) and on a unix socket in that folder. Run as root, the server runs as the unprivileged
# "postgres" user (the postgresql package makes it). Loopback connections are trusted, except
# for the role velmofax_pw, which must give its password (for the tests of libpq's password
# files); its password is made at random and written to a password file in the state folder.
#
#   postgres_server.sh start STATE    make the server on first use, start it, print its URL
#   postgres_server.sh stop STATE     stop it, keeping its data: start brings it back on its port
#   postgres_server.sh url STATE      print its URL
#   postgres_server.sh remove STATE   stop it and remove its data and STATE
#
# STATE is a folder that keeps what the commands share (the data folder's place, the port).
# POSTGRES_SERVER_DURABLE=1 keeps flushing to disk on (benchmarks); tests run without it.
# PG_BINDIR names the server programs' folder; else the newest under POSTGRES_SERVER_SEARCH
# (default /usr/lib/postgresql) is taken.
set -euo pipefail

command=${1:-}
state=${2:-}
if [[ -z "$command" || -z "$state" ]]; then
    echo "usage: $0 start|stop|url|remove STATE_DIR" >&2
    exit 2
fi

find_bindir() {
    if [[ -n "${PG_BINDIR:-}" && -x "$PG_BINDIR/pg_ctl" ]]; then
        echo "$PG_BINDIR"
        return
    fi
    local dir
    for dir in $(ls -d "${POSTGRES_SERVER_SEARCH:-/usr/lib/postgresql}"/*/bin 2>/dev/null | sort -V -r); do
        if [[ -x "$dir/initdb" && -x "$dir/pg_ctl" && -x "$dir/postgres" ]]; then
            echo "$dir"
            return
        fi
    done
}

bindir=$(find_bindir)
if [[ -z "$bindir" ]]; then
    echo "postgres_server: PostgreSQL's server programs (initdb, pg_ctl, postgres) are not" \
        "installed; install the Debian package postgresql (scripts/install-deps.sh does)," \
        "or set PG_BINDIR. The PostgreSQL tests cannot run without them." >&2
    exit 1
fi

# The server refuses to run as root.
as_server() {
    if [[ $(id -u) -eq 0 ]]; then
        runuser -u postgres -- "$@"
    else
        "$@"
    fi
}

base_dir() { cat "$state/base" 2>/dev/null || true; }
port() { cat "$state/port"; }
url() { echo "postgresql://velmofax@127.0.0.1:$(port)/velmofax"; }

is_running() {
    local base
    base=$(base_dir)
    [[ -n "$base" && -d "$base/data" ]] && (cd "$base" && as_server "$bindir/pg_ctl" -D "$base/data" status >/dev/null 2>&1)
}

free_port() {
    python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

make_cluster() {
    local base
    base=$(mktemp -d /tmp/velmofax-postgres.XXXXXX)
    if [[ $(id -u) -eq 0 ]]; then
        if ! id postgres >/dev/null 2>&1; then
            echo "postgres_server: running as root needs the 'postgres' user, which the Debian" \
                "package postgresql makes" >&2
            exit 1
        fi
        chown postgres: "$base"
    fi
    (cd "$base" && as_server "$bindir/initdb" -D "$base/data" -U velmofax --auth=trust \
        --encoding=UTF8 --locale=C --no-sync --no-instructions >"$base/initdb.log" 2>&1) || {
        cat "$base/initdb.log" >&2
        exit 1
    }
    {
        echo "listen_addresses = '127.0.0.1'"
        echo "unix_socket_directories = '$base'"
        echo "max_connections = 60"
        echo "shared_buffers = 32MB"
        if [[ "${POSTGRES_SERVER_DURABLE:-0}" != 1 ]]; then
            echo "fsync = off"
            echo "synchronous_commit = off"
            echo "full_page_writes = off"
        fi
    } | as_server tee -a "$base/data/postgresql.conf" >/dev/null
    printf '%s\n' \
        "local all all trust" \
        "host all velmofax_pw 127.0.0.1/32 scram-sha-256" \
        "host all all 127.0.0.1/32 trust" | as_server tee "$base/data/pg_hba.conf" >/dev/null
    echo "$base" >"$state/base"
}

start_server() {
    local base tries=0
    base=$(base_dir)
    while true; do
        [[ -f "$state/port" ]] || free_port >"$state/port"
        if (cd "$base" && as_server "$bindir/pg_ctl" -D "$base/data" -o "-p $(port)" \
            -l "$base/server.log" -w -t 60 start >/dev/null 2>&1); then
            return
        fi
        # Another program may have taken the port between the pick and the start.
        tries=$((tries + 1))
        if [[ $tries -ge 5 || -f "$state/port-fixed" ]]; then
            echo "postgres_server: the server did not start; its log:" >&2
            tail -n 20 "$base/server.log" >&2 || true
            exit 1
        fi
        rm -f "$state/port"
    done
}

first_setup() {
    local password
    password=$(head -c 18 /dev/urandom | base64 | tr -d '/+=')
    (cd "$(base_dir)" && as_server "$bindir/psql" -X -q -v ON_ERROR_STOP=1 -h "$(base_dir)" -p "$(port)" \
        -U velmofax -d postgres) <<SQL
CREATE DATABASE velmofax;
CREATE ROLE velmofax_pw LOGIN PASSWORD '$password';
GRANT ALL ON DATABASE velmofax TO velmofax_pw;
\c velmofax
GRANT ALL ON SCHEMA public TO velmofax_pw;
SQL
    umask 077
    echo "127.0.0.1:$(port):velmofax:velmofax_pw:$password" >"$state/pgpass"
    touch "$state/port-fixed"
}

case "$command" in
start)
    mkdir -p "$state"
    state=$(cd "$state" && pwd)
    fresh=0
    if [[ -z "$(base_dir)" || ! -d "$(base_dir)/data" ]]; then
        rm -f "$state/port" "$state/port-fixed" "$state/pgpass"
        make_cluster
        fresh=1
    fi
    if ! is_running; then
        start_server
    fi
    if [[ $fresh -eq 1 ]]; then
        first_setup
    fi
    url
    ;;
stop)
    if is_running; then
        base=$(base_dir)
        (cd "$base" && as_server "$bindir/pg_ctl" -D "$base/data" -m fast -w -t 60 stop >/dev/null)
    fi
    ;;
url)
    url
    ;;
remove)
    base=$(base_dir)
    if is_running; then
        (cd "$base" && as_server "$bindir/pg_ctl" -D "$base/data" -m fast -w -t 60 stop >/dev/null) ||
            (cd "$base" && as_server "$bindir/pg_ctl" -D "$base/data" -m immediate -w -t 60 stop >/dev/null) || true
    fi
    if [[ -n "$base" && "$base" == /tmp/velmofax-postgres.* ]]; then
        rm -rf "$base"
    fi
    rm -rf "$state"
    ;;
*)
    echo "usage: $0 start|stop|url|remove STATE_DIR" >&2
    exit 2
    ;;
esac
