#!/usr/bin/env bash
# Measures the reader beside reference readers in one run, on the same files, every side as a whole
# process (start to exit, as a user meets it), timed from here and its peak memory taken by GNU time:
#   xlsx   100,000 lines (shared strings)   bench_intake --once  vs  orcus-xlsx -f none FILE
#   csv    the same lines as text           bench_intake --once  vs  python3 reading it with csv into lists
#   ods    LibreOffice's ods of that xlsx   bench_intake --once  vs  soffice --headless --convert-to csv
#   xls    65,000 lines (LibreOffice's xls) bench_intake --once  vs  python3-xlrd reading every row
#   scale  100k, 250k, 500k, 1M lines of xlsx written in constant memory (inline strings), ours vs
#          orcus-xlsx: time and peak memory, to show growth; the 1M file has a memory target
#   getdata  Get Data of the import window against the reader's own load, in one process (bench_getdata)
#   verify   verification of the 100,000 lines as purchase invoices against a company of 50,000 items,
#            against Get Data of the same file, in one process (bench_verify), with the time per step
#   post     10,000 sales invoices of 5 lines posted to the demo company against the same headers and
#            lines inserted with prepared statements, one transaction per document (bench_post; each
#            run makes its own company under bench/data/post, plain environment only)
#   window   Get Data of the 100,000 lines in the import window (offscreen, layout and painting
#            included) against `brovan-batch load` of the same file as a process, in turns in one
#            program (bench_window), and the grid's scroll and selection steps (plain environment only)
# Every figure is the median with min and max of RUNS runs (default 5), taken in turns (ours, the
# reference, ours, ...), each turn once without and once with GLIBC_TUNABLES=glibc.malloc.hugetlb=1.
# The targets are judged without the tunable, which is what an installed program gets; the figures
# with it are printed beside them. Every run is checked: ours must report the expected record count
# and the expected texts of a few records, the references their expected output; a run that fails
# its check ends that case, which then shows what was wrong.
#
# Environment: RUNS (5), SCALE_RUNS (RUNS), CASES ("xlsx csv ods xls scale getdata verify post window"), SCALE_LINES
# ("100000 250000 500000 1000000"), BUILD_DIR (build), BUILD_TYPE (RelWithDebInfo).
# Exit status: 0 when every check passed and every target is met, 1 when a check failed, 3 when
# all checks passed but a target is not met. Data is made once under bench/data/ (git-ignored) and
# made again when bench/generate.cpp changes.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
build=${BUILD_DIR:-$root/build}
runs=${RUNS:-5}
scale_runs=${SCALE_RUNS:-$runs}
cases=${CASES:-xlsx csv ods xls scale getdata verify post window}
scale_lines=${SCALE_LINES:-100000 250000 500000 1000000}
data=$here/data
py=/usr/bin/python3 # Debian's python, the one python3-xlrd belongs to
envs=(plain hugetlb)

die() { echo "run.sh: $*" >&2; exit 1; }
wants() { [[ " $cases " == *" $1 "* ]]; }

"$root/scripts/setup" bench || die "installing the reference readers failed"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" -DBROVAN_BUILD_BENCH=ON >/dev/null ||
  die "configuring $build failed"
cmake --build "$build" --target bench_generate bench_intake bench_getdata bench_verify bench_post bench_window brovan-batch -j"$(nproc)" >/dev/null ||
  die "building the benchmark failed"
generate=$build/bench/bench_generate
bench=$build/bench/bench_intake

# --- data
mkdir -p "$data"
stamp=$(sha256sum "$here/generate.cpp" | cut -d' ' -f1)
if [ "$(cat "$data/.generator" 2>/dev/null)" != "$stamp" ]; then
  echo "generator changed: making the data again in $data"
  rm -f "$data"/invoice_lines*.xlsx "$data"/invoice_lines*.csv "$data"/invoice_lines*.xls "$data"/invoice_lines*.ods
fi
if [ ! -f "$data/invoice_lines.xlsx" ] || [ ! -f "$data/invoice_lines.csv" ] || [ ! -f "$data/invoice_lines_65k.xlsx" ]; then
  echo "generating the 100,000- and 65,000-line files in $data"
  "$generate" "$data" || die "bench_generate failed"
fi
echo "$stamp" >"$data/.generator"
# soffice_convert FORMAT FILE: LibreOffice headless conversion into $data, with a throwaway profile.
soffice_convert() {
  local profile
  profile=$(mktemp -d)
  soffice -env:UserInstallation=file://"$profile" --headless --convert-to "$1" --outdir "$data" "$2" >/dev/null 2>&1
  local rc=$?
  rm -rf "$profile"
  return $rc
}
if wants xls && [ ! -f "$data/invoice_lines_65k.xls" ]; then
  echo "converting the 65,000-line xlsx to xls with LibreOffice"
  soffice_convert xls "$data/invoice_lines_65k.xlsx" || die "LibreOffice could not make the xls"
fi
if wants ods && [ ! -f "$data/invoice_lines.ods" ]; then
  echo "converting the 100,000-line xlsx to ods with LibreOffice"
  soffice_convert ods "$data/invoice_lines.xlsx" || die "LibreOffice could not make the ods"
fi
if wants scale; then
  for n in $scale_lines; do
    if [ ! -f "$data/invoice_lines_${n}_inline.xlsx" ]; then
      echo "generating $n lines of xlsx in constant memory"
      "$generate" "$data" "$n" inline || die "bench_generate $n failed"
    fi
  done
fi

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cat >"$tmp/csv_read.py" <<'PY'
import csv, sys
with open(sys.argv[1], newline="", encoding="utf-8") as f:
    rows = list(csv.reader(f))
print(len(rows))
PY
cat >"$tmp/xls_read.py" <<'PY'
import sys, xlrd
book = xlrd.open_workbook(sys.argv[1])
sheet = book.sheet_by_index(0)
rows = [sheet.row_values(r) for r in range(sheet.nrows)]
print(len(rows))
PY

# --- one run
# measure ENV COMMAND...: runs the command as one process under GNU time; sets m_seconds (wall time
# from here, start to exit), m_kb (peak resident memory in kilobytes, GNU time's %M) and m_rc; the
# output is in $tmp/out and $tmp/err.
measure() {
  local env=$1 t0 t1
  shift
  local tunables=()
  [ "$env" = hugetlb ] && tunables=(GLIBC_TUNABLES=glibc.malloc.hugetlb=1)
  t0=$EPOCHREALTIME
  env -u GLIBC_TUNABLES "${tunables[@]}" /usr/bin/time -f '%M' -o "$tmp/mem" "$@" >"$tmp/out" 2>"$tmp/err"
  m_rc=$?
  t1=$EPOCHREALTIME
  m_seconds=$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.4f", b - a }')
  m_kb=$(tail -n 1 "$tmp/mem") # GNU time puts "Command exited with non-zero status N" before it
}
brief() { head -c 300 "$1" | tr '\n' ' '; }

# ours ENV FILE RECORDS SAMPLES: our whole process on FILE, checked against RECORDS and the lines of
# the generator at SAMPLES (comma-separated record numbers). Sets why when the check fails.
ours() {
  local env=$1 file=$2 records=$3 samples=$4 line
  measure "$env" "$bench" --once --sample "$samples" "$file"
  why=
  if [ "$m_rc" != 0 ]; then
    why="exit status $m_rc: $(brief "$tmp/err")"
    return 1
  fi
  line=$(grep '^bench_intake ' "$tmp/out")
  if [ -z "$line" ]; then
    why="no result line: $(brief "$tmp/out")"
    return 1
  fi
  if [[ " $line " != *" records=$records "* ]]; then
    why+="$(grep -o 'records=[0-9]*' <<<"$line") where $records were expected; "
  fi
  if [[ " $line " != *" header_fields=20 "* ]]; then
    why+="$(grep -o 'header_fields=[0-9]*' <<<"$line") where 20 were expected; "
  fi
  # shellcheck disable=SC2046
  "$generate" --line $(tr ',' ' ' <<<"$samples") | sed 's/^line /record /' >"$tmp/expected"
  grep '^record ' "$tmp/out" >"$tmp/read"
  if ! cmp -s "$tmp/expected" "$tmp/read"; then
    # The first value that differs: "record R column C: expected 'A', read 'B'"
    # ("" concatenations keep awk from comparing 007919 and 7919 as numbers)
    why+="records read wrong: $(awk -F '\t' 'NR == FNR { e[FNR] = $0; expected = FNR; next }
      { read = FNR }
      !shown && ($0 "") != (e[FNR] "") { n = split(e[FNR], x, "\t"); if (NF > n) n = NF
        for (c = 2; c <= n; ++c) if ((x[c] "") != ($c "")) break
        printf "%s column %d: expected '"'"'%s'"'"', read '"'"'%s'"'"'", x[1], c - 1, x[c], $c; shown = 1 }
      END { if (read != expected) printf " (%d sample lines, %d expected)", read, expected }' "$tmp/expected" "$tmp/read")"
  fi
  [ -z "$why" ]
}

# orcus-xlsx (0.17) with -f none exits with status 1 and prints nothing after a whole read; on a
# file it cannot read it prints the error ("zip error: ...", "malformed_xml_error: ...") and exits
# with 0, and on a file that is no zip at all it prints nothing and exits with 0. So a good run is
# status 1 and silence. That it reads every row is checked once per file, outside the timing, by
# writing the sheet as csv (-f csv -o DIR) and counting its rows.
ref_orcus() { # ENV FILE
  local env=$1 file=$2
  measure "$env" orcus-xlsx -f none "$file"
  why=
  if [ "$m_rc" != 1 ] || [ -s "$tmp/out" ] || [ -s "$tmp/err" ]; then
    why="orcus-xlsx exit status $m_rc (1 after a whole read), output: $(brief "$tmp/out") $(brief "$tmp/err")"
    return 1
  fi
}
orcus_reads_all() { # FILE ROWS: the rows of the csv orcus-xlsx writes (its last line has no line break)
  local out rows
  out=$(mktemp -d -p "$tmp")
  orcus-xlsx -f csv -o "$out" "$1" >/dev/null 2>"$tmp/err"
  rows=$(cat "$out"/*.csv 2>/dev/null | awk 'END { print NR }')
  rm -rf "$out"
  why=
  if [ "$rows" != "$2" ]; then
    why="orcus-xlsx -f csv wrote $rows rows, expected $2: $(brief "$tmp/err")"
    return 1
  fi
}
ref_python() { # ENV SCRIPT FILE LINES
  measure "$1" "$py" "$tmp/$2" "$3"
  why=
  if [ "$m_rc" != 0 ] || [ "$(cat "$tmp/out")" != "$4" ]; then
    why="python exit status $m_rc, expected $4 rows, output: $(brief "$tmp/out") $(brief "$tmp/err")"
    return 1
  fi
}
ref_soffice() { # ENV FILE LINES: the conversion to csv with a fresh profile (made outside the timing)
  local env=$1 file=$2 lines=$3 profile out csv
  profile=$(mktemp -d -p "$tmp")
  out=$(mktemp -d -p "$tmp")
  measure "$env" soffice -env:UserInstallation=file://"$profile" --headless --convert-to csv --outdir "$out" "$file"
  csv=$out/$(basename "${file%.*}").csv
  why=
  if [ "$m_rc" != 0 ] || [ ! -f "$csv" ] || [ "$(wc -l <"$csv")" != "$lines" ]; then
    why="soffice exit status $m_rc, expected $lines lines in $csv, got $(wc -l 2>/dev/null <"$csv" || echo none): $(brief "$tmp/err")"
    rm -rf "$profile" "$out"
    return 1
  fi
  rm -rf "$profile" "$out"
}

# --- results, keyed "case|env|side" (side: ours, ref); values are space-separated run figures
declare -A secs kbs failed
failures=0
record() { secs[$1]+="$m_seconds "; kbs[$1]+="$m_kb "; }
fail() { # case side message
  failed[$1]="$2: $3"
  failures=$((failures + 1))
  echo "  $1: $2 FAILED its check: $3" >&2
}

# run_case CASE FILE RECORDS SAMPLES RUNS REFERENCE ARGS...: turns of ours and the reference
# (called as REFERENCE ENV ARGS...) in both environments; stops at the first failed check.
run_case() {
  local name=$1 file=$2 records=$3 samples=$4 n=$5 reference=$6 i env
  shift 6
  echo "measuring $name ($n runs)"
  cat "$file" >/dev/null # both sides start from the page cache
  for ((i = 0; i < n; i++)); do
    for env in "${envs[@]}"; do
      ours "$env" "$file" "$records" "$samples" || { fail "$name" ours "$why"; return; }
      record "$name|$env|ours"
      if [ "$i.$env" = "0.${envs[0]}" ] && [ "$reference" = ref_orcus ]; then
        orcus_reads_all "$file" $((records + 1)) || { fail "$name" reference "$why"; return; }
      fi
      "$reference" "$env" "$@" || { fail "$name" reference "$why"; return; }
      record "$name|$env|ref"
    done
  done
}

samples() { # RECORDS: the first, second, middle and last record
  echo "0,1,$(($1 / 2 + 1)),$(($1 - 1))"
}

started=$(date '+%Y-%m-%d %H:%M')
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
wants xlsx && run_case "xlsx 100k" "$data/invoice_lines.xlsx" 100000 "$(samples 100000)" "$runs" \
  ref_orcus "$data/invoice_lines.xlsx"
wants csv && run_case "csv 100k" "$data/invoice_lines.csv" 100000 "$(samples 100000)" "$runs" \
  ref_python csv_read.py "$data/invoice_lines.csv" 100001
wants ods && run_case "ods 100k" "$data/invoice_lines.ods" 100000 "$(samples 100000)" "$runs" \
  ref_soffice "$data/invoice_lines.ods" 100001
# LibreOffice gives every one of an xls sheet's 65,536 rows a ROW record with a height of its own;
# rows that carry formatting count as records, so the 65,000 lines come with 535 empty records after
# them (xlrd without formatting info does not see those rows).
wants xls && run_case "xls 65k" "$data/invoice_lines_65k.xls" 65535 "0,1,32501,64999" "$runs" \
  ref_python xls_read.py "$data/invoice_lines_65k.xls" 65001
if wants scale; then
  for n in $scale_lines; do
    run_case "xlsx $n" "$data/invoice_lines_${n}_inline.xlsx" "$n" "$(samples "$n")" "$scale_runs" \
      ref_orcus "$data/invoice_lines_${n}_inline.xlsx"
  done
fi
getdata_lines=()
if wants getdata; then
  echo "measuring Get Data ($runs runs in one process)"
  for env in "${envs[@]}"; do
    measure "$env" "$build/bench/bench_getdata" "$data/invoice_lines.xlsx" "$runs"
    if [ "$m_rc" = 0 ] && grep -q '^ratio=' "$tmp/out" && grep -q ': 100000 lines;' "$tmp/out"; then
      # "FILE: N lines; reader load A s; Get Data B s (best of R); ratio C" without the file
      getdata_lines+=("$env $(sed -n 's/^ratio=//p' "$tmp/out") $(head -1 "$tmp/out" | sed 's/^.*: 100000 lines; //; s/; ratio .*//')")
    else
      fail "getdata" ours "exit status $m_rc: $(brief "$tmp/out") $(brief "$tmp/err")"
    fi
  done
fi
verify_lines=()
if wants verify; then
  echo "measuring verification ($runs runs in one process, after making the company)"
  for env in "${envs[@]}"; do
    measure "$env" "$build/bench/bench_verify" "$data/invoice_lines.xlsx" "$root/Common/ProjectOptions.default" "$runs"
    if [ "$m_rc" = 0 ] && grep -q '^ratio=' "$tmp/out" && grep -q ': 100000 lines, 12500 documents;' "$tmp/out"; then
      # "ENV RATIO Get Data G [min-max] s; verify V [min-max] s"
      verify_lines+=("$env $(sed -n 's/^ratio=\([0-9.]*\).*/\1/p' "$tmp/out") Get Data $(sed -n 's/^Get Data *//p' "$tmp/out"); verify $(sed -n 's/^verify *//p' "$tmp/out")")
      [ "$env" = plain ] && sed -n '/^steps/,/^statements:/p' "$tmp/out" >"$tmp/verify_steps"
    else
      fail "verify" ours "exit status $m_rc: $(brief "$tmp/err") $(brief "$tmp/out")"
    fi
  done
fi

post_ratios=()
post_secs=()
byhand_secs=()
post_cpu_ratios=()
if wants post; then
  echo "measuring posting ($runs runs, each a process of its own with a fresh company)"
  for ((i = 0; i < runs; i++)); do
    measure plain "$build/bench/bench_post" "$data/post" 10000
    if [ "$m_rc" = 0 ] && grep -q '^post=' "$tmp/out" && grep -q '^10000 documents, 50000 lines' "$tmp/out"; then
      line=$(grep '^post=' "$tmp/out")
      post_secs+=("$(sed 's/^post=\([0-9.]*\).*/\1/' <<<"$line")")
      byhand_secs+=("$(sed 's/.* byhand=\([0-9.]*\).*/\1/' <<<"$line")")
      post_ratios+=("$(sed 's/.* ratio=\([0-9.]*\).*/\1/' <<<"$line")")
      post_cpu_ratios+=("$(sed 's/.* cpuratio=\([0-9.]*\).*/\1/' <<<"$line")")
    else
      fail "post" ours "exit status $m_rc: $(brief "$tmp/err") $(brief "$tmp/out")"
      break
    fi
  done
fi

window_line=
if wants window; then
  echo "measuring the import window ($runs runs in one process, in turns with brovan-batch load)"
  measure plain "$build/bench/bench_window" "$data/invoice_lines.xlsx" "$build/bin/brovan-batch" \
    "$root/Common/ProjectOptions.default" "$runs"
  # 3 is a target not met, judged here again from the figures
  if { [ "$m_rc" = 0 ] || [ "$m_rc" = 3 ]; } && grep -q '^ratio=' "$tmp/out" && grep -q ': 100000 lines;' "$tmp/out"; then
    window_line=$(grep '^ratio=' "$tmp/out")
    sed -n '/^steps/,/^worst step/p' "$tmp/out" >"$tmp/window_steps"
  else
    fail "window" ours "exit status $m_rc: $(brief "$tmp/err") $(brief "$tmp/out")"
  fi
fi

# --- report
stats() { # values...: median min max
  printf '%s\n' "$@" | sort -g | awk '{ a[NR] = $1 }
    END { m = NR % 2 ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2; print m, a[1], a[NR] }'
}
# fig KEY seconds|mb: "median [min-max]" of the key's figures
fig() {
  local values s
  if [ "$2" = seconds ]; then values=${secs[$1]:-}; else values=${kbs[$1]:-}; fi
  [ -z "$values" ] && { echo "-"; return; }
  # shellcheck disable=SC2086
  s=$(stats $values)
  if [ "$2" = seconds ]; then
    awk -v s="$s" 'BEGIN { split(s, v, " "); printf "%.3f [%.3f-%.3f]", v[1], v[2], v[3] }'
  else
    awk -v s="$s" 'BEGIN { split(s, v, " "); printf "%.0f [%.0f-%.0f]", v[1] / 1024, v[2] / 1024, v[3] / 1024 }'
  fi
}
median() { # KEY seconds|mb
  local values
  if [ "$2" = seconds ]; then values=${secs[$1]:-}; else values=${kbs[$1]:-}; fi
  # shellcheck disable=SC2086
  [ -n "$values" ] && stats $values | cut -d' ' -f1
}
unmet=0
# verdict ENV RATIO TARGET [EXTRA-CONDITION-OK]: sets v to met / NOT met; only the plain
# environment counts towards the exit status, the other's verdict is bracketed
verdict() {
  local ok
  ok=$(awk -v r="$2" -v t="$3" 'BEGIN { print (r <= t) ? 1 : 0 }')
  [ "${4:-1}" = 1 ] || ok=0
  if [ "$1" = plain ]; then
    if [ "$ok" = 1 ]; then v="met"; else v="NOT met"; unmet=$((unmet + 1)); fi
  else
    if [ "$ok" = 1 ]; then v="(met)"; else v="(NOT met)"; fi
  fi
}
row_format='%-11s %-8s %-27s %-11s %-27s %6s  %-8s %s\n'
time_row() { # CASE REFERENCE-NAME TARGET
  local env ratio
  if [ -n "${failed[$1]:-}" ]; then
    printf '%-11s %-8s %s\n' "$1" "-" "FAILED: ${failed[$1]}"
    return
  fi
  for env in "${envs[@]}"; do
    ratio=$(awk -v a="$(median "$1|$env|ours" seconds)" -v b="$(median "$1|$env|ref" seconds)" 'BEGIN { printf "%.2f", a / b }')
    verdict "$env" "$ratio" "$3"
    # shellcheck disable=SC2059
    printf "$row_format" "$1" "$env" "$(fig "$1|$env|ours" seconds)" "$2" "$(fig "$1|$env|ref" seconds)" "$ratio" \
      "<= $3" "$v"
  done
}

echo
echo "== $started, $(nproc) cores, $(free -g | awk '/Mem:/ {print $2}') GiB, load $load_before -> $(cut -d' ' -f1-3 /proc/loadavg)"
echo "   build $(git -C "$root" rev-parse --short HEAD)$(git -C "$root" diff --quiet HEAD -- src bench || echo '+changes'), $(basename "$build"), ${BUILD_TYPE:-RelWithDebInfo}"
echo "   whole processes, wall seconds, median [min-max] of $runs runs (scale: $scale_runs) in turns;"
echo "   plain = no GLIBC_TUNABLES (the targets), hugetlb = GLIBC_TUNABLES=glibc.malloc.hugetlb=1 (in brackets, for information)"
if wants xlsx || wants csv || wants ods || wants xls || wants getdata || wants verify || wants post || wants window; then
  echo
  # shellcheck disable=SC2059
  printf "$row_format" case env "ours s" reference "reference s" ratio target verdict
fi
wants xlsx && time_row "xlsx 100k" orcus-xlsx 0.6
wants csv && time_row "csv 100k" python-csv 0.4
wants ods && time_row "ods 100k" soffice 1.5
wants xls && time_row "xls 65k" xlrd 1.0
for l in "${getdata_lines[@]}"; do
  read -r env ratio rest <<<"$l"
  ratio=$(printf '%.2f' "$ratio")
  verdict "$env" "$ratio" 1.3
  printf '%-11s %-8s %-67s %6s  %-8s %s\n' getdata "$env" "in one process: $rest" "$ratio" "<= 1.3" "$v"
done
if [ ${#getdata_lines[@]} = 0 ] && [ -n "${failed[getdata]:-}" ]; then
  printf '%-11s %-8s %s\n' getdata - "FAILED: ${failed[getdata]}"
fi
for l in "${verify_lines[@]}"; do
  read -r env ratio rest <<<"$l"
  ratio=$(printf '%.2f' "$ratio")
  verdict "$env" "$ratio" 3.0
  printf '%-11s %-8s %-67s %6s  %-8s %s\n' verify "$env" "$rest" "$ratio" "<= 3.0" "$v"
done
if [ -n "${failed[verify]:-}" ]; then
  printf '%-11s %-8s %s\n' verify - "FAILED: ${failed[verify]}"
fi
if [ ${#post_ratios[@]} -gt 0 ]; then
  read -r pm pmin pmax <<<"$(stats "${post_secs[@]}")"
  read -r hm hmin hmax <<<"$(stats "${byhand_secs[@]}")"
  read -r rm _ _ <<<"$(stats "${post_ratios[@]}")"
  read -r cm _ _ <<<"$(stats "${post_cpu_ratios[@]}")"
  ratio=$(printf '%.2f' "$rm")
  verdict plain "$ratio" 3.0
  printf '%-11s %-8s %-67s %6s  %-8s %s\n' post plain \
    "$(printf 'post %.2f [%.2f-%.2f] s; prepared inserts %.2f [%.2f-%.2f] s; cpu %.2f' "$pm" "$pmin" "$pmax" "$hm" "$hmin" "$hmax" "$cm")" \
    "$ratio" "<= 3.0" "$v"
fi
if [ -n "${failed[post]:-}" ]; then
  printf '%-11s %-8s %s\n' post - "FAILED: ${failed[post]}"
fi
if [ -n "$window_line" ]; then
  # "ratio=R batch_seconds=B window_seconds=W worst_step_ms=S worst_single_ms=X"
  read -r wr wb ww ws _ <<<"$(sed 's/[a-z_]*=//g' <<<"$window_line")"
  verdict plain "$(printf '%.2f' "$wr")" 1.2 "$(awk -v s="$ws" 'BEGIN { print (s < 16) ? 1 : 0 }')"
  printf '%-11s %-8s %-67s %6s  %-8s %s\n' window plain \
    "$(printf 'Get Data %.3f s; brovan-batch load %.3f s; worst step %.1f ms (< 16)' "$ww" "$wb" "$ws")" \
    "$(printf '%.2f' "$wr")" "<= 1.2" "$v"
fi
if [ -n "${failed[window]:-}" ]; then
  printf '%-11s %-8s %s\n' window - "FAILED: ${failed[window]}"
fi
if [ -s "$tmp/window_steps" ]; then
  echo
  echo "Import window, scroll and selection steps over the 100,000 lines:"
  cat "$tmp/window_steps"
fi
if [ -s "$tmp/verify_steps" ]; then
  echo
  echo "Verification by step (plain; median [min-max] of the runs; the ratio above is the median of each run's):"
  cat "$tmp/verify_steps"
fi

mem_format='%-13s %-8s %-20s %-11s %-20s %s\n'
if wants xlsx || wants csv || wants ods || wants xls; then
  echo
  echo "Peak memory, MB (GNU time's %M, which counts kilobytes, divided by 1024), median [min-max]:"
  # shellcheck disable=SC2059
  printf "$mem_format" case env "ours MB" reference "reference MB" ""
fi
for c in "xlsx 100k|orcus-xlsx" "csv 100k|python-csv" "ods 100k|soffice" "xls 65k|xlrd"; do
  name=${c%%|*}
  [ -n "${secs[$name|plain|ours]:-}" ] || continue
  for env in "${envs[@]}"; do
    # shellcheck disable=SC2059
    printf "$mem_format" "$name" "$env" "$(fig "$name|$env|ours" mb)" "${c##*|}" "$(fig "$name|$env|ref" mb)" ""
  done
done

if wants scale; then
  echo
  echo "xlsx growth, files written in constant memory (inline strings), ours vs orcus-xlsx -f none;"
  echo "wall seconds and peak MB, median [min-max]; s/100k: the median per 100,000 lines:"
  scale_format='%-8s %-8s %-24s %-16s %-8s %-24s %-16s %-8s\n'
  # shellcheck disable=SC2059
  printf "$scale_format" lines env "ours s" "ours MB" "s/100k" "orcus-xlsx s" "orcus-xlsx MB" "s/100k"
  for n in $scale_lines; do
    name="xlsx $n"
    if [ -n "${failed[$name]:-}" ]; then
      printf '%-8s %-8s %s\n' "$n" - "FAILED: ${failed[$name]}"
      continue
    fi
    for env in "${envs[@]}"; do
      # shellcheck disable=SC2059
      printf "$scale_format" "$n" "$env" "$(fig "$name|$env|ours" seconds)" "$(fig "$name|$env|ours" mb)" \
        "$(awk -v s="$(median "$name|$env|ours" seconds)" -v n="$n" 'BEGIN { printf "%.3f", s * 100000 / n }')" \
        "$(fig "$name|$env|ref" seconds)" "$(fig "$name|$env|ref" mb)" \
        "$(awk -v s="$(median "$name|$env|ref" seconds)" -v n="$n" 'BEGIN { printf "%.3f", s * 100000 / n }')"
    done
  done
  big=$(tr ' ' '\n' <<<"$scale_lines" | sort -n | tail -1)
  name="xlsx $big"
  if [ -z "${failed[$name]:-}" ] && [ -n "${kbs[$name|plain|ours]:-}" ]; then
    echo
    for env in "${envs[@]}"; do
      ours_kb=$(median "$name|$env|ours" mb)
      ref_kb=$(median "$name|$env|ref" mb)
      ratio=$(awk -v a="$ours_kb" -v b="$ref_kb" 'BEGIN { printf "%.2f", a / b }')
      under=$(awk -v a="$ours_kb" 'BEGIN { print (a < 1024 * 1024) ? 1 : 0 }')
      verdict "$env" "$ratio" 1.0 "$under"
      printf '%s lines, peak memory, %-8s ours %s MB, orcus-xlsx %s MB, ratio %s (target <= 1.0 and < 1024 MB): %s\n' \
        "$big" "$env" "$(fig "$name|$env|ours" mb)" "$(fig "$name|$env|ref" mb)" "$ratio" "$v"
    done
  elif [ -n "${failed[$name]:-}" ]; then
    echo
    echo "$big lines: NOT met, the read failed its check (see above)"
    unmet=$((unmet + 1))
  fi
fi

echo
if [ "$failures" -gt 0 ]; then
  echo "$failures case(s) FAILED a check; their figures are missing"
  exit 1
fi
if [ "$unmet" -gt 0 ]; then
  echo "$unmet target(s) NOT met (without the tunable)"
  exit 3
fi
echo "every check passed and every target is met (without the tunable)"
