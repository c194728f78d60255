#!/usr/bin/env bash
# Opening the Preferences window against opening a plain Qt dialog made of the
# same widgets (same kinds, count and places, spread over nine stacked pages the
# same way): once with nothing in them, once with the same captions, field
# texts, list items and icons set by hand. Offscreen, in one process,
# alternating, CPU time of the one thread that does the work (the machine may
# be busy). Prints the medians and the ratios; the window should take at most
# 1.5 times the plain dialog with nothing in it.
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
# "widgets MADE WINDOW PLAIN TEXTS": the widgets made by hand, then all QWidget
# objects of each dialog, Qt's own parts (spin boxes' fields, scroll bars) included.
read -r made objects_window objects_plain objects_texts < <(sed -n 's/^widgets //p' "$work/runs")
grep -v '^widgets' "$work/runs" | tail -n +2 >"$work/times"
window=$(cut -d' ' -f1 "$work/times" | median)
plain=$(cut -d' ' -f2 "$work/times" | median)
texts=$(cut -d' ' -f3 "$work/times" | median)
# Each line's three openings follow each other: the ratio within a line is
# measured under the same load, so the median of those ratios is the figure
# that holds still on a busy machine (the ratio of the medians is printed too).
paired() { awk -v c="$1" '{ print $1 / $c }' "$work/times" | median; }
ms() { awk -v s="$1" 'BEGIN { printf "%7.2f ms", s * 1000 }'; }
printf 'Opening (build, load, show, first paint, close) the Preferences window and a\n'
printf 'plain QDialog of the same %d widgets (same kinds, places and nine stacked pages;\n' "$made"
printf 'QWidget objects with the parts Qt makes: window %d, plain %d, plain with texts %d).\n' \
  "$objects_window" "$objects_plain" "$objects_texts"
printf 'Offscreen, CPU time of the GUI thread, median of %d openings each; ratio: median\n' "$runs"
printf 'of the window / plain ratios of openings made one after the other (ratio of medians).\n'
printf '  Preferences window                                  %s\n' "$(ms "$window")"
printf '  plain dialog, widgets left empty                    %s   ratio %.2f (%.2f), limit 1.50\n' \
  "$(ms "$plain")" "$(paired 2)" "$(ratio "$window" "$plain")"
printf '  plain dialog, same captions, texts, items, icons    %s   ratio %.2f (%.2f)\n' \
  "$(ms "$texts")" "$(paired 3)" "$(ratio "$window" "$texts")"
