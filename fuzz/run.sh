#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, AddressSanitizer, UndefinedBehaviorSanitizer) in
# build-fuzz/ and runs each for SECONDS seconds (default 180), seeded with the reader's fixtures.
# Findings (crash-*, leak-*, timeout-*, oom-*) land in build-fuzz/findings/.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
build=${BUILD_DIR:-$root/build-fuzz}
seconds=${SECONDS_PER_TARGET:-180}

"$root/scripts/setup" fuzz
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DBROVAN_BUILD_FUZZ=ON -DBROVAN_BUILD_TESTS=OFF -DBROVAN_BUILD_BENCH=OFF \
  -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer" >/dev/null
cmake --build "$build" --target delimited_fuzz workbook_fuzz package_fuzz -j"$(nproc)"

fixtures=$root/tests/fixtures/intake
corpus=$build/corpus
findings=$build/findings
mkdir -p "$corpus/delimited" "$corpus/workbook" "$corpus/package" "$findings"
# Seeds: a separator byte and a range byte in front of each csv; a format byte in front of each workbook.
for f in "$fixtures"/*/*.csv; do
  { printf '\000\200'; cat "$f"; } > "$corpus/delimited/$(basename "$(dirname "$f")")_$(basename "$f")"
done
i=0
for f in "$fixtures"/*/*.xlsx "$fixtures"/*/*.xls "$fixtures"/*/*.ods; do
  case "$f" in *.xlsx) b='\000' ;; *.xls) b='\001' ;; *.ods) b='\002' ;; esac
  { printf "$b"; cat "$f"; } > "$corpus/workbook/seed$((i++))"
done

# Seeds of the package target: each fixture's parts, unpacked, in the target's order.
python3 - "$fixtures" "$corpus/package" <<'PY'
import pathlib, sys, zipfile
fixtures, out = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2])
xlsx = ["[Content_Types].xml", "_rels/.rels", "xl/workbook.xml", "xl/_rels/workbook.xml.rels", "xl/styles.xml",
        "xl/sharedStrings.xml", "xl/worksheets/sheet1.xml", "xl/worksheets/sheet2.xml"]
ods = ["mimetype", "content.xml", "settings.xml", "styles.xml", "meta.xml"]
for i, path in enumerate(sorted(fixtures.rglob("*.xlsx")) + sorted(fixtures.rglob("*.ods"))):
    try:
        with zipfile.ZipFile(path) as z:
            names = set(z.namelist())
            order = ods if path.suffix == ".ods" else xlsx
            parts = [z.read(n) if n in names else b"" for n in order]
    except Exception:
        continue
    (out / f"seed{i}").write_bytes(bytes([1 if path.suffix == ".ods" else 0]) + b"\x01".join(parts))
PY

export ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# The workbook target writes temporary files; it runs in a folder of its own.
for target in delimited workbook package; do
  echo "== ${target}_fuzz for ${seconds} s"
  (cd "$findings" && "$build/fuzz/${target}_fuzz" "$corpus/$target" -max_total_time="$seconds" \
     -max_len=$([ "$target" = delimited ] && echo 65536 || echo 262144) -rss_limit_mb=4096 -timeout=20 \
     -print_final_stats=1 > "$findings/${target}.log" 2>&1 || true)
  grep -E "ERROR|SUMMARY|Test unit written|stat::number_of_executed_units|stat::new_units_added|stat::peak_rss" \
    "$findings/${target}.log" || true
done
