#!/usr/bin/env bash
# check-agreement.sh PREFIX EPD [BUILD_DIR]: the trainer's float evaluation (PREFIX.ckpt) and
# integer evaluation against the network score of the engine's eval command with
# PREFIX.nnue, for every position of the EPD file.  Prints the count, the mean and largest
# difference between float and engine, and the positions where the integers differ; exits 1
# when any integer differs, the mean reaches 3 centipawns or the largest 15.
set -euo pipefail
prefix=$1
epd=$2
build=${3:-build/release}
trainer_lines=$(mktemp)
engine_scores=$(mktemp)
trap 'rm -f "$trainer_lines" "$engine_scores"' EXIT

"$build/quarnel-train" --eval-epd "$epd" --checkpoint "$prefix.ckpt" 2>/dev/null | grep -v '^#' >"$trainer_lines"
{
  echo "setoption name EvalFile value $prefix.nnue"
  echo "setoption name Use NNUE value true"
  while read -r _ _ fen; do
    echo "position fen $fen"
    echo eval
  done <"$trainer_lines"
  echo quit
} | "$build/quarnel" | sed -n 's/^network eval \(-\{0,1\}[0-9]*\) .*/\1/p' >"$engine_scores"

paste -d' ' "$trainer_lines" "$engine_scores" | awk '
  { d = $1 - $NF; if (d < 0) d = -d; sum += d; if (d > largest) largest = d
    if ($2 != $NF) { mismatches++; print "integer " $2 ", engine " $NF ": " $3 " " $4 " " $5 " " $6 } }
  END {
    if (NR == 0) { print "no positions evaluated"; exit 1 }
    printf "%d positions: float and engine differ by %.2f cp on average, %.2f at most; %d integer mismatches\n",
           NR, sum / NR, largest, mismatches
    exit (mismatches > 0 || sum / NR >= 3 || largest >= 15) }'
