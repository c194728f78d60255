#!/usr/bin/env bash
# Opening the Preferences window against opening a plain Qt dialog made of the
# same widgets (same kinds, same count, spread over nine stacked pages the same
# way): once with nothing in them, once with the same captions, texts and list
# items set by hand. Offscreen, in one process, alternating, CPU time of the
# one thread that does the work (the machine may be busy). Prints the medians
# and the ratios; the window should take at most 1.5 times the plain dialog.
#
#   bench/preferences.sh [RUNS]     (default 31; TOOL=path picks the program)
set -euo pipefail
source "$(dirname "$0")/common.sh"
runs=${1:-31}
tool=${TOOL:-"$top/build/tarvex_prefs_tool"}
[[ -x "$tool" ]] || { echo "build first: $tool is missing (scripts/setup)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/config" XDG_RUNTIME_DIR="$work/home/run"
mkdir -p "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

# The first run of each warms caches (fonts, styles); it is left out.
QT_QPA_PLATFORM=offscreen "$tool" bench "$((runs + 1))" >"$work/runs"
widgets=$(sed -n 's/^widgets //p' "$work/runs")
grep -v '^widgets' "$work/runs" | tail -n +2 >"$work/times"
window=$(cut -d' ' -f1 "$work/times" | median)
plain=$(cut -d' ' -f2 "$work/times" | median)
texts=$(cut -d' ' -f3 "$work/times" | median)
ms() { awk -v s="$1" 'BEGIN { printf "%8.2f ms", s * 1000 }'; }
printf 'medians of %d openings each, %d widgets, offscreen, CPU time\n' "$runs" "$widgets"
printf 'Preferences window          %s\n' "$(ms "$window")"
printf 'plain dialog, empty widgets %s   ratio %.2f (limit 1.50)\n' "$(ms "$plain")" "$(ratio "$window" "$plain")"
printf 'plain dialog, same texts    %s   ratio %.2f\n' "$(ms "$texts")" "$(ratio "$window" "$texts")"
