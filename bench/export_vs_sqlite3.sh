#!/usr/bin/env bash
# CSV export speed next to the sqlite3 shell's: makes a harvest record of a million finds, then
# times the record's CSV export (record_export, which also flushes the file to disk and renames
# it into place) and `sqlite3 -csv` writing the same fourteen columns from the same file, best of
# three each, and prints both times and their ratio. Builds nothing: give it a build directory
# that has bench/make_record_corpus and bench/record_export (a Release build, for figures that
# mean something). Needs the sqlite3 shell (Debian package sqlite3).
#
#   bench/export_vs_sqlite3.sh BUILD_DIR [FINDS]
set -euo pipefail

if [[ $# -lt 1 || $# -gt 2 ]]; then
    echo "usage: $0 BUILD_DIR [FINDS]" >&2
    exit 2
fi
build_dir=$1
finds=${2:-1000000}
generator=$build_dir/bench/make_record_corpus
exporter=$build_dir/bench/record_export
for tool in "$generator" "$exporter"; do
    if [[ ! -x $tool ]]; then
        echo "$0: $tool is not built" >&2
        exit 2
    fi
done
if ! command -v sqlite3 > /dev/null; then
    echo "$0: the sqlite3 shell is not installed (apt-get install sqlite3)" >&2
    exit 2
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
record=$work/velmofax.db
"$generator" "$record" "$finds"

# The export's columns, its join and its order, in SQL.
query="SELECT f.number AS 传真号码, f.e164 AS 国际格式, f.region AS 地区,
  CASE f.number_type WHEN 0 THEN '固定电话' WHEN 1 THEN '移动电话' WHEN 2 THEN '固定电话或移动电话'
    WHEN 3 THEN '免费电话' WHEN 4 THEN '付费电话' WHEN 5 THEN '分摊付费电话' WHEN 6 THEN '网络电话'
    WHEN 7 THEN '个人号码' WHEN 8 THEN '寻呼机' WHEN 9 THEN '统一号码' WHEN 10 THEN '语音信箱'
    ELSE '未知' END AS 类型,
  CASE f.valid WHEN 1 THEN '是' ELSE '否' END AS 有效,
  p.keyword AS 关键字,
  CASE r.engine_name WHEN '' THEN r.engine_text ELSE r.engine_name END AS 搜索引擎,
  p.page_index AS 页码, p.address AS 网页地址, f.source_line AS 原文, p.processed_at AS 时间,
  CASE f.kind WHEN 'phone' THEN '电话' WHEN 'mobile' THEN '手机' WHEN 'hotline' THEN '400/800'
    WHEN 'email' THEN '电子邮件' ELSE '传真' END AS 联系方式,
  f.extension AS 分机, f.company AS 公司
FROM finds AS f JOIN pages AS p ON p.id = f.page_id JOIN runs AS r ON r.id = f.run_id
ORDER BY f.id;"

source "$(dirname "$0")/best_of_three.sh"

export_csv() { "$exporter" "$record" "$work/export.csv" > /dev/null; }
shell_csv() { sqlite3 -readonly -csv -header "$record" "$query" > "$work/shell.csv"; }

# Read the record once untimed, so that every timed run finds it in the page cache.
cat "$record" > /dev/null

export_ms=$(best_of_three export_csv)
shell_ms=$(best_of_three shell_csv)
export_lines=$(wc -l < "$work/export.csv")
shell_lines=$(wc -l < "$work/shell.csv")

echo "record:                 $finds finds, $(($(stat -c %s "$record") / 1048576)) MB"
echo "record_export (CSV):    ${export_ms} ms ($export_lines lines, $(($(stat -c %s "$work/export.csv") / 1048576)) MB)"
echo "sqlite3 -csv:           ${shell_ms} ms ($shell_lines lines, $(($(stat -c %s "$work/shell.csv") / 1048576)) MB)"
awk -v a="$export_ms" -v b="$shell_ms" 'BEGIN { printf "ratio export/sqlite3:   %.2f\n", (b > 0 ? a / b : 0) }'
