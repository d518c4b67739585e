#!/usr/bin/env bash
# A throw-away PostgreSQL 15 cluster for the tests, never the system's own:
#   postgres.sh start DIR   initdb into DIR/data and start it, listening only
#                           on a Unix socket in DIR (no TCP), local
#                           connections trusted (but for the role
#                           "corvix_password", which must give its password),
#                           superuser "corvix"
#   postgres.sh stop DIR    stop it and remove DIR
# PostgreSQL refuses to run as root: as root the cluster runs as the
# unprivileged user "nobody" (runuser), which owns DIR.
# Clients connect with postgresql:///DBNAME?host=DIR&user=corvix.
set -euo pipefail

command=${1:?start or stop}
dir=${2:?the cluster folder}
bindir=$(pg_config --bindir 2>/dev/null || true)
[ -x "$bindir/initdb" ] || bindir=/usr/lib/postgresql/15/bin
[ -x "$bindir/initdb" ] || { echo "postgres.sh: PostgreSQL 15 is not installed (tools/setup.sh installs postgresql-15)" >&2; exit 1; }

as_owner() {
  if [ "$(id -u)" = 0 ]; then runuser -u nobody -- "$@"; else "$@"; fi
}

stop_cluster() {
  if [ -f "$dir/data/postmaster.pid" ]; then
    as_owner "$bindir/pg_ctl" stop -D "$dir/data" -m immediate -w >/dev/null 2>&1 || true
  fi
  rm -rf "$dir"
}

case "$command" in
  start)
    stop_cluster
    mkdir -p "$dir"
    [ "$(id -u)" = 0 ] && chown nobody:nogroup "$dir"
    chmod 700 "$dir"
    as_owner "$bindir/initdb" -D "$dir/data" -U corvix --auth=trust --encoding=UTF8 --locale=C.UTF-8 >"$dir/initdb.log" 2>&1 ||
      { cat "$dir/initdb.log" >&2; exit 1; }
    # One role must give its password, so the tests can see a refused one.
    sed -i '1i local all corvix_password scram-sha-256' "$dir/data/pg_hba.conf"
    # Test data needs no durability: no fsync, no full pages, no waiting on commit.
    as_owner "$bindir/pg_ctl" start -D "$dir/data" -l "$dir/server.log" -w -t 60 \
      -o "-c listen_addresses='' -c unix_socket_directories='$dir' -c fsync=off -c full_page_writes=off -c synchronous_commit=off -c max_connections=200" \
      >/dev/null || { cat "$dir/server.log" >&2; exit 1; }
    echo "postgres.sh: cluster on $dir"
    ;;
  stop)
    stop_cluster
    ;;
  *)
    echo "usage: postgres.sh start|stop DIR" >&2
    exit 2
    ;;
esac
