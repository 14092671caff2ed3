#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (coverage, AddressSanitizer, UndefinedBehaviorSanitizer)
# and runs each for a bounded time, several at once.  Prints one line per target with its
# executions and findings, and exits non-zero when any target found something.
#
#   bash fuzz/run.sh [SECONDS_PER_TARGET] [TARGET ...]     (default: 30 seconds, every target)
#
# Seeds: the text seeds in fuzz/seeds/<target>/, and for the tablebase targets files made by
# quarnel-tbgen.  The corpus grows in build/fuzz/corpus/<target>/ (kept between local runs);
# inputs that fail are copied to build/fuzz/findings/.  Replay one with
#   build/fuzz/fuzz/<target>_fuzzer <file>
set -u
cd "$(dirname "$0")/.."
root=$PWD
seconds=${1:-30}
shift || true
build=$root/build/fuzz
jobs=$(nproc)
mkdir -p "$root/build"  # the logs below sit beside the build tree, before it exists

# Line tables only (-g1): reports still name files and lines, and the build takes about a
# quarter less time.
cmake -S . -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" \
  -DQUARNEL_FUZZ=ON -DQUARNEL_TESTS=OFF >"$build.configure.log" 2>&1 ||
  { cat "$build.configure.log"; echo "FAIL fuzz build (configure)"; exit 1; }
cmake --build "$build" -j "$jobs" --target fuzzers quarnel-tbgen >"$build.build.log" 2>&1 ||
  { tail -50 "$build.build.log"; echo "FAIL fuzz build"; exit 1; }

if (($# == 0)); then
  set -- $(cd "$build/fuzz" && ls *_fuzzer | sed 's/_fuzzer$//')
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export TMPDIR=$work  # the targets' scratch files

# ---- seeds of the tablebase targets, from generated three-men endings
byte() { printf "\\$(printf %03o "$1")"; }
le32() { byte $(($1 & 255)); byte $((($1 >> 8) & 255)); byte $((($1 >> 16) & 255)); byte $((($1 >> 24) & 255)); }
tb=$work/tb
"$build/quarnel-tbgen" --quiet --threads 4 --totalbase-dir "$tb/total" --triplebase-dir "$tb/triple" KQK KRK KPK >/dev/null &&
  "$build/quarnel-tbgen" --quiet --threads 4 --no-triplebase --block-unit 1048576 --totalbase-dir "$tb/large" KPK >/dev/null ||
  { echo "FAIL fuzz seeds (quarnel-tbgen)"; exit 1; }
seeds=$work/seeds
mkdir -p "$seeds/totalbase" "$seeds/triplebase" "$seeds/block"
# totalbase: name number, four square bytes (e1, e8, then the pieces), index length, index, data
n=0
for name in KQK KRK KPK KKP; do
  for dir in total large; do
    index=$tb/$dir/3/iCOMP.$name data=$tb/$dir/3/COMP.$name
    { byte $n; byte 4; byte 60; byte 27; byte 0; le32 "$(stat -c %s "$index")"; cat "$index" "$data"; } \
      >"$seeds/totalbase/$name-$dir"
  done
  n=$((n + 1))
done
# triplebase: name number, four square bytes, the file
n=0
for name in Kwq Kbq Kwp Kbp; do
  { byte $n; byte 4; byte 60; byte 27; byte 0; cat "$tb/triple/3/TRIPLE.$name"; } >"$seeds/triplebase/$name"
  n=$((n + 1))
done
# block: case number, slot, bytes (see block_fuzzer.cpp)
for name in KQK KPK KKP; do
  { byte 0; byte 0; cat "$tb/total/3/COMP.$name"; } >"$seeds/block/decompress-$name"
  { byte 1; byte 0; cat "$tb/total/3/COMP.$name"; } >"$seeds/block/small-chunk-$name"
  { byte 2; byte 1; cat "$tb/large/3/COMP.$name"; } >"$seeds/block/large-chunk-$name"
  { byte 3; byte 0; cat "$tb/large/3/iCOMP.$name"; } >"$seeds/block/index-$name"
done
{ byte 4; byte 0; head -c 3000 "$tb/total/3/COMP.KQK"; } >"$seeds/block/round-trip"

# ---- run the targets, one per processor at a time (each target runs on one)
mkdir -p "$build/findings"
run_target() {
  local target=$1 corpus=$build/corpus/$1 log=$work/$1.log
  local extra=() seed_dirs=()
  mkdir -p "$corpus" "$work/artifacts/$target"
  [ -d "$root/fuzz/seeds/$target" ] && seed_dirs+=("$root/fuzz/seeds/$target")
  [ -d "$seeds/$target" ] && seed_dirs+=("$seeds/$target")
  case $target in
    commands | position | go | option) extra+=(-dict="$root/fuzz/uci.dict") ;;
  esac
  "$build/fuzz/${target}_fuzzer" "$corpus" "${seed_dirs[@]}" "${extra[@]}" \
    -max_total_time="$seconds" -timeout=60 -rss_limit_mb=4096 -print_final_stats=1 \
    -artifact_prefix="$work/artifacts/$target/" >"$log" 2>&1
  echo $? >"$work/$target.status"
}
parallel=$jobs
for target in "$@"; do
  while (($(jobs -rp | wc -l) >= parallel)); do wait -n; done
  run_target "$target" &
done
wait

failed=0
for target in "$@"; do
  log=$work/$target.log
  executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  findings=$(find "$work/artifacts/$target" -type f | wc -l)
  status=$(cat "$work/$target.status" 2>/dev/null || echo 1)
  cp -r "$work/artifacts/$target/." "$build/findings/" 2>/dev/null
  if [ "$status" != 0 ] || [ "$findings" != 0 ]; then
    failed=1
    echo "--- $target: last lines of the log"
    grep -v -E '^#[0-9]+' "$log" | tail -40
    echo "FAIL fuzz $target: ${executions:-0} executions, $findings findings (copied to build/fuzz/findings/)"
  else
    echo "PASS fuzz $target: ${executions:-0} executions in ${seconds}s, 0 findings"
  fi
done
exit "$failed"
