// What the desktop tests need of another program under the same X server:
//   tarvex_desktop_helper drag PATH...  a window at 700,500 (200 x 100) that
//                                       drags the paths as file URLs, as a
//                                       file manager does, once pressed
//   tarvex_desktop_helper clipboard     prints the clipboard's text
//   tarvex_desktop_helper screen FILE   saves the whole screen as a PNG
#include <QApplication>
#include <QClipboard>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <QUrl>
#include <QWidget>
#include <cstdio>

namespace {

class DragSource : public QWidget {
 public:
  explicit DragSource(QList<QUrl> urls) : urls_(std::move(urls)) {
    setWindowTitle("drag source");
    setGeometry(700, 500, 200, 100);
  }

 protected:
  void mousePressEvent(QMouseEvent*) override {
    auto* data = new QMimeData;
    data->setUrls(urls_);
    auto* drag = new QDrag(this);
    drag->setMimeData(data);
    const Qt::DropAction done = drag->exec(Qt::CopyAction);
    std::printf("%s\n", done == Qt::CopyAction ? "dropped" : "not dropped");
    QTimer::singleShot(2000, qApp, &QApplication::quit);
  }

 private:
  QList<QUrl> urls_;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const QStringList arguments = app.arguments().mid(1);
  if (arguments.value(0) == "clipboard") {
    std::printf("%s", QGuiApplication::clipboard()->text().toUtf8().constData());
    return 0;
  }
  if (arguments.value(0) == "screen" && arguments.size() == 2)
    return QGuiApplication::primaryScreen()->grabWindow(0).save(arguments[1]) ? 0 : 1;
  if (arguments.value(0) != "drag" || arguments.size() < 2) return 2;
  QList<QUrl> urls;
  for (const QString& path : arguments.mid(1)) urls << QUrl::fromLocalFile(path);
  DragSource source(urls);
  source.show();
  return app.exec();
}
