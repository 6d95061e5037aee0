#!/usr/bin/env bash
# A private MariaDB server for the tests, on a free loopback port with its data
# in a folder of its own (Debian's mariadb-server, which the test command
# installs; the machine's own server, if any, is never touched).
#
#   mariadb-test-server.sh start DIR    makes the data folder, starts the
#                                       server, and writes DIR/address: the
#                                       mariadb://USER:PASSWORD@127.0.0.1:PORT/
#                                       that tests add a database's name to
#   mariadb-test-server.sh kill DIR     kills it with SIGKILL, as a crash would
#   mariadb-test-server.sh restart DIR  starts it again on the same port
#   mariadb-test-server.sh stop DIR     stops it and removes DIR
#
# The tests' user may make, use and drop the databases named herald_test…,
# and nothing else; herald_test_plugin is made for the tests that can't make
# one (the Windows build's, under Wine).
set -euo pipefail
action=$1
dir=$(realpath -m "$2")
data=$dir/data
user=herald_tests
password=not-a-secret

server() {
  local mariadbd
  mariadbd=$(command -v mariadbd || echo /usr/sbin/mariadbd)
  # No option file of the machine's: everything it needs is given here.
  "$mariadbd" --no-defaults --user="$(id -un)" --datadir="$data" --socket="$dir/socket" \
    --pid-file="$dir/pid" --tmpdir="$dir/tmp" --port="$(cat "$dir/port")" --bind-address=127.0.0.1 --skip-name-resolve \
    --innodb-buffer-pool-size=32M --innodb-log-file-size=16M --skip-log-bin --max-connections=200 \
    --log-error="$dir/server.log" > "$dir/server.out" 2>&1 < /dev/null &
  echo $! > "$dir/server.pid"
  local tries
  for tries in $(seq 1 300); do
    if mariadb-admin --no-defaults --socket="$dir/socket" -uroot ping > /dev/null 2>&1; then
      return 0
    fi
    if ! kill -0 "$(cat "$dir/server.pid")" 2> /dev/null; then
      echo "the test MariaDB server stopped as it started:" >&2
      tail -n 20 "$dir/server.log" >&2
      return 1
    fi
    sleep 0.1
  done
  echo "the test MariaDB server did not answer within 30 s:" >&2
  tail -n 20 "$dir/server.log" >&2
  return 1
}

case $action in
  start)
    "$0" stop "$dir" 2> /dev/null || true
    mkdir -p "$dir"
    command -v mariadb-install-db > /dev/null || { echo "mariadb-server is not installed" >&2; exit 1; }
    python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])' > "$dir/port"
    # A temporary folder of its own: servers of two trees started at once
    # would otherwise meet in /tmp, where one's bootstrap removed the other's
    # temporary tables.
    mkdir -p "$dir/tmp"
    mariadb-install-db --no-defaults --user="$(id -un)" --datadir="$data" --tmpdir="$dir/tmp" \
      --auth-root-authentication-method=socket \
      --skip-test-db > "$dir/install.log" 2>&1 || { cat "$dir/install.log" >&2; exit 1; }
    server
    mariadb --no-defaults --socket="$dir/socket" -uroot <<SQL
CREATE USER '$user'@'127.0.0.1' IDENTIFIED BY '$password';
GRANT ALL PRIVILEGES ON \`herald\\_test%\`.* TO '$user'@'127.0.0.1';
CREATE DATABASE herald_test_plugin;
SQL
    echo "mariadb://$user:$password@127.0.0.1:$(cat "$dir/port")/" > "$dir/address"
    ;;
  kill)
    kill -KILL "$(cat "$dir/server.pid")"
    while kill -0 "$(cat "$dir/server.pid")" 2> /dev/null; do sleep 0.05; done
    ;;
  restart)
    server
    ;;
  stop)
    if [ -f "$dir/server.pid" ]; then
      pid=$(cat "$dir/server.pid")
      kill -TERM "$pid" 2> /dev/null || true
      for _ in $(seq 1 200); do kill -0 "$pid" 2> /dev/null || break; sleep 0.05; done
      kill -KILL "$pid" 2> /dev/null || true
    fi
    rm -rf "$dir"
    ;;
  *)
    echo "usage: $0 start|kill|restart|stop DIR" >&2
    exit 2
    ;;
esac
