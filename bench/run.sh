#!/usr/bin/env bash
# Measures the reader beside the reference readers in one run, on the same files:
#   xlsx: SheetReader vs `orcus-xlsx -f none FILE` (liborcus-bin), both as whole processes;
#   csv:  SheetReader's load vs Python's csv module reading the file into lists (in-process times);
#   xls:  SheetReader's load vs python3-xlrd opening the workbook and reading every row (in-process).
# Each figure is the best of RUNS runs (default 3), taken in turns so that load from other work on
# the machine falls on both sides alike. Data is made once under bench/data/ (git-ignored).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
build=${BUILD_DIR:-$root/build}
runs=${RUNS:-3}
data=$here/data
py=/usr/bin/python3 # Debian's python, the one python3-xlrd belongs to

"$root/scripts/setup" bench
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=${BUILD_TYPE:-RelWithDebInfo} >/dev/null
cmake --build "$build" --target bench_generate bench_intake bench_getdata -j"$(nproc)" >/dev/null

mkdir -p "$data"
if [ ! -f "$data/invoice_lines.xlsx" ] || [ ! -f "$data/invoice_lines.csv" ] || [ ! -f "$data/invoice_lines_65k.xlsx" ]; then
  echo "generating data in $data"
  "$build/bench/bench_generate" "$data"
fi
if [ ! -f "$data/invoice_lines_65k.xls" ]; then
  profile=$(mktemp -d)
  soffice -env:UserInstallation=file://"$profile" --headless --convert-to xls --outdir "$data" \
    "$data/invoice_lines_65k.xlsx" >/dev/null 2>&1
  rm -rf "$profile"
fi

bench=$build/bench/bench_intake
# Ours run as scripts/run starts the program: glibc's malloc on huge pages (HUGETLB=0 to measure
# without; the figures of both are in README.md).
if [ "${HUGETLB:-1}" = 1 ]; then
  export GLIBC_TUNABLES="${GLIBC_TUNABLES:+$GLIBC_TUNABLES:}glibc.malloc.hugetlb=1"
fi
seconds() { # command...: wall seconds of one process run
  local start end
  start=$(date +%s.%N); "$@" >/dev/null; end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN { print b - a }' 
}
load_seconds() { # file: best in-process load time of one bench_intake run
  "$bench" "$1" "" 1 | sed -n 's/^load_seconds=//p'
}
min() { printf '%s\n' "$@" | sort -g | head -1; }

ours_xlsx=(); orcus_xlsx=(); ours_csv=(); py_csv=(); ours_xls=(); py_xls=()
for ((i = 0; i < runs; i++)); do
  ours_xlsx+=("$(seconds "$bench" "$data/invoice_lines.xlsx" "" 1)")
  orcus_xlsx+=("$(seconds orcus-xlsx -f none "$data/invoice_lines.xlsx")")
  ours_csv+=("$(load_seconds "$data/invoice_lines.csv")")
  py_csv+=("$("$py" - "$data/invoice_lines.csv" <<'PY'
import csv, sys, time
t = time.perf_counter()
with open(sys.argv[1], newline="", encoding="utf-8") as f:
    rows = list(csv.reader(f))
print(time.perf_counter() - t)
PY
)")
  ours_xls+=("$(load_seconds "$data/invoice_lines_65k.xls")")
  py_xls+=("$("$py" - "$data/invoice_lines_65k.xls" <<'PY'
import sys, time, xlrd
t = time.perf_counter()
book = xlrd.open_workbook(sys.argv[1])
sheet = book.sheet_by_index(0)
rows = [sheet.row_values(r) for r in range(sheet.nrows)]
print(time.perf_counter() - t)
PY
)")
done

report() { # name ours reference factor-allowed
  local ratio verdict
  ratio=$(awk -v a="$2" -v b="$3" 'BEGIN { print a / b }')
  verdict=$(awk -v r="$ratio" -v t="$4" 'BEGIN { print (r <= t) ? 1 : 0 }')
  printf '%-5s ours %6.3f s  reference %6.3f s  ratio %5.2f (target <= %s): %s\n' \
    "$1" "$2" "$3" "$ratio" "$4" "$([ "$verdict" = 1 ] && echo met || echo NOT met)"
}
echo "machine: $(nproc) cores, $(free -g | awk '/Mem:/ {print $2}') GiB; best of $runs runs"
for f in invoice_lines.xlsx invoice_lines.csv invoice_lines_65k.xls; do "$bench" "$data/$f" "" 1 | head -1; done
report xlsx "$(min "${ours_xlsx[@]}")" "$(min "${orcus_xlsx[@]}")" 1.2
report csv "$(min "${ours_csv[@]}")" "$(min "${py_csv[@]}")" 0.5
report xls "$(min "${ours_xls[@]}")" "$(min "${py_xls[@]}")" 1.0

# Get Data of the import window (purchase invoice: the file has InvoiceNo, Line and ItemCode) against
# the reader's own load of the same workbook, in one process, taken in turns.
getdata=$("$build/bench/bench_getdata" "$data/invoice_lines.xlsx" "$runs")
echo "$getdata" | head -1
ratio=$(echo "$getdata" | sed -n 's/^ratio=//p')
printf 'getdata ratio %5.2f (target <= 1.3): %s\n' "$ratio" "$(awk -v r="$ratio" 'BEGIN { print (r <= 1.3) ? "met" : "NOT met" }')"
