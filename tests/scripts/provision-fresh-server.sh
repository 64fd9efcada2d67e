#!/usr/bin/env bash
# deploy/provision-db.sh on a server made with mariadb-install-db, as a fresh installation has it
# (anonymous accounts ''@localhost and ''@<host name>): afterwards the three profiles log in over
# TCP from 127.0.0.1, the bridge profile's 'inspection' account too. Runs its own server in a
# network namespace of its own, so it meets no other server on the machine.
set -euo pipefail

usage() {
    echo "Usage: provision-fresh-server.sh [--help]"
    echo "Provisions a private MariaDB server made with mariadb-install-db and logs in as each"
    echo "profile. Needs root (a network namespace) and mariadb-server."
}
case "${1:-}" in -h | --help) usage; exit 0 ;; esac

root=$(cd "$(dirname "$0")/../.." && pwd)
if [ "${STATION_PROVISION_IN_NAMESPACE:-0}" != 1 ]; then
    exec unshare -n env STATION_PROVISION_IN_NAMESPACE=1 bash "$0" "$@"
fi
ip link set lo up

work=$(mktemp -d /tmp/provision-fresh-server.XXXXXX)
server=""
cleanup() {
    if [ -n "$server" ]; then
        kill "$server" 2>/dev/null || true
        wait "$server" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT

mariadb-install-db --user=root --datadir="$work/data" >"$work/install.log" 2>&1 ||
    { cat "$work/install.log"; exit 1; }
mariadbd --no-defaults --user=root --datadir="$work/data" --socket="$work/server.sock" \
    --bind-address=127.0.0.1 --port=3306 --pid-file="$work/server.pid" --skip-log-bin \
    --log-error="$work/error.log" &
server=$!
for _ in $(seq 100); do
    [ -S "$work/server.sock" ] && break
    sleep 0.1
done
[ -S "$work/server.sock" ] || { echo "the private server did not start"; cat "$work/error.log"; exit 1; }

admin() { mysql --no-defaults --protocol=socket --socket="$work/server.sock" --user=root "$@"; }
anonymous=$(admin -N -e "SELECT COUNT(*) FROM mysql.user WHERE User = ''")
echo "a fresh server has $anonymous anonymous accounts"
[ "$anonymous" -gt 0 ] || { echo "FAIL: mariadb-install-db made no anonymous account to test with"; exit 1; }

bash "$root/deploy/provision-db.sh" --demo --socket "$work/server.sock"

failures=0
login() {
    local user=$1 password=$2 query=$3 result
    if result=$(mysql --no-defaults --protocol=tcp -h127.0.0.1 -P3306 -u"$user" -p"$password" \
        -N -e "$query" 2>&1); then
        echo "login $user/$password: $result"
    else
        echo "FAIL: login $user/$password from 127.0.0.1: $result"
        failures=$((failures + 1))
    fi
}
login inspection 7391 "SELECT CONCAT(CURRENT_USER(), ' sees ', COUNT(*), ' products') FROM vorn_local_db.t_product"
login root acoustic "SELECT CONCAT(CURRENT_USER(), ' sees ', COUNT(*), ' inspections') FROM vorn_alpha_v1_ch2.t_inspection"
login root 7391 "SELECT CONCAT(CURRENT_USER(), ' sees ', COUNT(*), ' products') FROM vorn_web_db_v1.t_product"
login station_web 7391 "SELECT CONCAT(CURRENT_USER(), ' sees ', COUNT(*), ' inspections and ', (SELECT COUNT(*) FROM vorn_web_db_v1.t_product), ' products') FROM vorn_alpha_v1_ch2.t_inspection"
left=$(admin -N -e "SELECT COUNT(*) FROM mysql.user WHERE User = ''")
[ "$left" = 0 ] || { echo "FAIL: $left anonymous accounts are left"; failures=$((failures + 1)); }
# Running it again changes nothing and still succeeds.
bash "$root/deploy/provision-db.sh" --socket "$work/server.sock" >/dev/null
login inspection 7391 "SELECT 'again'"
[ "$failures" = 0 ] || exit 1
echo "provisioned: every profile logs in"
