#!/usr/bin/env bash
# Start-up of the desktop mode against a minimal Qt Widgets program, in one run.
#
# Both run under a private virtual X server (Xvfb) and end themselves at the
# first expose of their window: tarvex through TARVEX_EXIT_WHEN_SHOWN (which
# takes the ordinary exit sequence, preferences save included), the reference
# a QWidget of the main window's size that quits when exposed. Times
# alternate, RUNS times each; prints the medians and tarvex's ratio (target
# <= 1.3). With a theme in gfx/ tarvex reads it, as a user's start does.
#
#   bench/desktop.sh [RUNS]     (default 15; builds build/ first when needed)
set -euo pipefail
source "$(dirname "$0")/common.sh"
runs=${1:-15}
bench_setup
command -v Xvfb >/dev/null || { echo "desktop.sh: needs Xvfb (scripts/setup installs it)" >&2; exit 1; }

cat >"$work/reference.cpp" <<'CPP'
#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <QWindow>
class Reference : public QObject {
 public:
  explicit Reference(QWidget& w) : w_(w) {}
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() == QEvent::Expose && w_.windowHandle()->isExposed()) QTimer::singleShot(0, qApp, &QApplication::quit);
    return QObject::eventFilter(o, e);
  }
  QWidget& w_;
};
int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QWidget window;
  window.resize(510, 279);
  window.show();
  Reference reference(window);
  window.windowHandle()->installEventFilter(&reference);
  return app.exec();
}
CPP
g++ -O2 -fPIC -o "$work/reference" "$work/reference.cpp" $(pkg-config --cflags --libs Qt6Widgets)

Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb=$!
trap 'kill $xvfb 2>/dev/null; rm -rf "$work"' EXIT
for _ in $(seq 100); do [[ -s "$work/display" ]] && break; sleep 0.05; done
export DISPLAY=":$(head -n1 "$work/display")"
unset WAYLAND_DISPLAY QT_QPA_PLATFORM
chmod 700 "$XDG_RUNTIME_DIR"

# One warm-up each: the first start reads the libraries from disk.
TARVEX_EXIT_WHEN_SHOWN=1 "$tarvex" && "$work/reference"
: >"$work/t.tarvex"; : >"$work/t.reference"
for ((i = 0; i < runs; i++)); do
  TARVEX_EXIT_WHEN_SHOWN=1 measure "$tarvex" >>"$work/t.tarvex"
  measure "$work/reference" >>"$work/t.reference"
done
t=$(wall_of "$work/t.tarvex")
r=$(wall_of "$work/t.reference")
echo "medians of $runs runs each, alternating, start to the window shown and closed"
printf 'tarvex     wall %7.4f s  peak %8d KB\n' "$t" "$(memory_of "$work/t.tarvex")"
printf 'reference  wall %7.4f s  peak %8d KB   tarvex/reference: %.2f (target <= 1.3)\n' "$r" \
  "$(memory_of "$work/t.reference")" "$(ratio "$t" "$r")"
