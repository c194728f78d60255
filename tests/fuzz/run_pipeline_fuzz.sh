#!/bin/sh
# Seeds for the pipeline target: the reader's seed bitmaps behind eight choice
# bytes that switch every stage on (the last four: small sizes, no watermark,
# then a text watermark, then a text and a picture watermark turned by 45
# degrees); then a bounded fuzz run.
#   run_pipeline_fuzz.sh SEED-MAKER FUZZER SECONDS
set -eu
rm -rf seeds pipeline-corpus
mkdir -p pipeline-corpus
"$1" seeds
for f in seeds/*; do
  { printf '\377\200\377\377\000\000\000\000'; cat "$f"; } > "pipeline-corpus/$(basename "$f")"
  { printf '\377\200\377\377\000\000\001\001'; cat "$f"; } > "pipeline-corpus/text-$(basename "$f")"
  { printf '\377\200\377\377\120\000\001\001'; cat "$f"; } > "pipeline-corpus/turned-text-$(basename "$f")"
  { printf '\377\200\377\377\120\000\002\001'; cat "$f"; } > "pipeline-corpus/turned-picture-$(basename "$f")"
done
exec "$2" -max_total_time="$3" -rss_limit_mb=2048 -timeout=10 pipeline-corpus
