#!/bin/sh
# Seeds for the pipeline target: the reader's seed bitmaps behind four choice
# bytes that switch every stage on; then a bounded fuzz run.
#   run_pipeline_fuzz.sh SEED-MAKER FUZZER SECONDS
set -eu
rm -rf seeds pipeline-corpus
mkdir -p pipeline-corpus
"$1" seeds
for f in seeds/*; do
  { printf '\377\200\377\377'; cat "$f"; } > "pipeline-corpus/$(basename "$f")"
done
exec "$2" -max_total_time="$3" -rss_limit_mb=2048 -timeout=10 pipeline-corpus
