#!/usr/bin/env bash
# Creates the station's databases, tables and accounts on the local MariaDB server. Safe to run
# again: every statement keeps what exists.
set -euo pipefail

usage() {
    cat <<'TEXT'
Usage: provision-db.sh [--demo] [--socket PATH] [--help]

Applies the SQL beside this script to the MariaDB server on this machine, connecting as the
system's root user through the server's socket (run it as root):
  databases.sql      vorn_alpha_v1_ch2 (local), vorn_web_db_v1 (web), vorn_local_db (bridge)
  products.sql       t_product and t_sensor in the web and the bridge database
  results.sql        t_inspection and t_summary in the local database
  pictures.sql       t_inspection_result in the bridge database
  accounts.sql       root (local password "acoustic", web password "7391"), inspection ("7391")

  --demo          also load the demo products with their "Top" sensor rows (web and bridge)
  --socket PATH   the server's socket (default: the one the client's settings name)
  --help          show this text

Anonymous accounts (''@localhost and ''@<host name>, which mariadb-install-db creates) are
removed first: for a login from this machine the server matches ''@localhost before
'inspection'@'%', so the bridge profile's login would be refused. The station uses none of them.
TEXT
}

demo=0
socket=()
while [ $# -gt 0 ]; do
    case "$1" in
        --demo) demo=1 ;;
        --socket) socket=(--socket="${2:?--socket needs a path}"); shift ;;
        --help | -h) usage; exit 0 ;;
        *) echo "unknown argument: $1" >&2; usage >&2; exit 2 ;;
    esac
    shift
done

here=$(cd "$(dirname "$0")" && pwd)
sql() { mysql --protocol=socket "${socket[@]}" --user=root --default-character-set=utf8mb4 "$@"; }

# Anonymous accounts shadow 'inspection'@'%' for logins from this machine.
sql --batch --skip-column-names -e "SELECT Host FROM mysql.user WHERE User = ''" |
    while IFS= read -r host; do
        sql -e "DROP USER IF EXISTS ''@'${host//\'/\'\'}'"
        echo "anonymous account ''@'$host' removed"
    done

sql <"$here/databases.sql"
for db in vorn_web_db_v1 vorn_local_db; do
    sql "$db" <"$here/products.sql"
done
sql vorn_alpha_v1_ch2 <"$here/results.sql"
sql vorn_local_db <"$here/pictures.sql"
sql <"$here/accounts.sql"
if [ "$demo" -eq 1 ]; then
    for db in vorn_web_db_v1 vorn_local_db; do
        sql "$db" <"$here/demo-products.sql"
    done
fi
echo "databases provisioned"
