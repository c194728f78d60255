#include "ui/preview_window.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "core/input_gathering.h"
#include "engine/preview.h"
#include "engine/run/run.h"
#include "engine/run/run_plan.h"
#include "engine/run/worker.h"
#include "i18n/catalogue.h"
#include "platform/processors.h"
#include "ui/messages.h"
#include "ui/on_screen.h"

namespace tarvex {

namespace {

// After a change the full-size pass waits this long for the next one, so
// that a run of edits (a spin box held down) does not start it each time.
constexpr auto kSettleTime = std::chrono::milliseconds(250);

// The size a window never placed opens at.
constexpr QSize kFirstSize(640, 400);

QString previewText(std::string_view key) { return toQString(LookupText("Preview", key)); }

// A FreeImage picture as a QImage of its own pixels (top row first).
QImage toImage(const Bitmap& bitmap) {
  if (!bitmap) return {};
  Bitmap rgb(FreeImage_ConvertTo32Bits(bitmap.get()));
  if (!rgb) return {};
  const int width = rgb.width(), height = rgb.height();
  QImage image(width, height, QImage::Format_RGB32);
  if (image.isNull()) return {};
  for (int y = 0; y < height; ++y)
    std::memcpy(image.scanLine(y), FreeImage_GetScanLine(rgb.get(), height - 1 - y), size_t(width) * 4);
  return image;
}

bool isPathList(const std::string& path) {
  const std::string lower = QString::fromStdString(path).toLower().toStdString();
  return lower.ends_with(".txt") || lower.ends_with(".lst");
}

// The bitmaps of the inputs, in the order a run takes them.
std::vector<std::string> bitmapsOf(const std::vector<std::string>& inputs) {
  std::vector<InputSource> sources;
  for (const std::string& path : inputs)
    sources.push_back({isPathList(path) ? InputSourceKind::PathList : InputSourceKind::Path, path});
  std::vector<std::string> files;
  for (const auto& entry : gatherInputs(sources).files) files.push_back(entry.first);
  return files;
}

}  // namespace

// What the background thread hands to the window: one step of one request.
struct PreviewShown {
  enum Kind { NoInput, Before, After, FullSize } kind = NoInput;
  int request = 0;
  int place = 0, count = 0;  // the file's place in the list (0-based) and the list's length
  QImage picture;
  std::shared_ptr<const QImage> full;  // FullSize: the output at full size
  std::string inputName;
  int width = 0, height = 0, depth = 0;
  std::string fileName;
  long long encodedBytes = 0;
  std::string failureReason;
};

struct PreviewRequest {
  int number = 0;
  std::vector<std::string> inputs;
  int index = 0;
  RunPlan plan;
};

// The one thread of the preview: it takes the newest request, drops an older
// one (a running computation is cancelled between stages) and answers in
// steps, each posted to the window's thread.
class PreviewWork {
 public:
  explicit PreviewWork(PreviewWindow* window) : window_(window), thread_([this] { loop(); }) {}
  ~PreviewWork() {
    {
      std::lock_guard<std::mutex> guard(lock_);
      stop_ = true;
      cancel_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }

  void ask(PreviewRequest request) {
    {
      std::lock_guard<std::mutex> guard(lock_);
      pending_ = std::move(request);
      cancel_ = true;
    }
    changed_.notify_all();
  }

 private:
  void loop() {
    runThisThreadWhenIdle();
    initialiseImageLibrary();
    for (;;) {
      PreviewRequest request;
      {
        std::unique_lock<std::mutex> guard(lock_);
        changed_.wait(guard, [this] { return stop_ || pending_; });
        if (stop_) return;
        request = std::move(*pending_);
        pending_.reset();
        cancel_ = false;
      }
      answer(request);
    }
  }

  bool superseded() {
    std::lock_guard<std::mutex> guard(lock_);
    return stop_ || pending_.has_value();
  }

  void post(PreviewShown shown) {
    PreviewWindow* window = window_;
    QMetaObject::invokeMethod(window, [window, shown = std::move(shown)] { window->take(shown); },
                              Qt::QueuedConnection);
  }

  PreviewShown step(PreviewShown::Kind kind, const PreviewRequest& request) const {
    PreviewShown shown;
    shown.kind = kind;
    shown.request = request.number;
    shown.place = std::clamp(request.index, 0, std::max(0, static_cast<int>(files_.size()) - 1));
    shown.count = static_cast<int>(files_.size());
    shown.inputName = input_.job.inputPath.substr(input_.job.inputPath.rfind('/') + 1);
    return shown;
  }

  static void describe(PreviewShown& shown, PreviewOutcome& outcome) {
    shown.width = outcome.width;
    shown.height = outcome.height;
    shown.depth = outcome.depth;
    shown.fileName = outcome.fileName;
    shown.encodedBytes = outcome.encodedBytes;
    shown.failureReason = outcome.failureReason;
  }

  // A new list of inputs is gathered, a new file read; then the proxy's
  // views, and once the edits rest, the full-size figures.
  void answer(const PreviewRequest& request) {
    if (request.inputs != inputs_) {
      inputs_ = request.inputs;
      files_ = bitmapsOf(inputs_);
      input_ = PreviewInput{};
    }
    if (files_.empty()) return post(step(PreviewShown::NoInput, request));
    const std::string& path = files_[static_cast<size_t>(step(PreviewShown::Before, request).place)];
    if (input_.job.inputPath != path) input_ = readPreviewInput(run_, path);
    PreviewShown before = step(PreviewShown::Before, request);
    before.picture = toImage(input_.proxy);
    before.failureReason = input_.failureReason;
    post(before);
    if (!input_.full || superseded()) return;
    PreviewOutcome proxy = previewOnProxy(run_, input_, request.plan, &cancel_);
    if (proxy.cancelled) return;
    PreviewShown after = step(PreviewShown::After, request);
    after.picture = toImage(proxy.picture);
    describe(after, proxy);
    // Until the full-size pass tells, the size is the proxy's, scaled back.
    after.width = static_cast<int>(std::lround(proxy.width / input_.scale));
    after.height = static_cast<int>(std::lround(proxy.height / input_.scale));
    post(after);
    if (settles()) fullSize(request);
  }

  // True when no newer request came within the settling time.
  bool settles() {
    std::unique_lock<std::mutex> guard(lock_);
    return !changed_.wait_for(guard, kSettleTime, [this] { return stop_ || pending_.has_value(); });
  }

  void fullSize(const PreviewRequest& request) {
    PreviewOutcome full = previewFullSize(run_, input_, request.plan, &cancel_);
    if (full.cancelled) return;
    PreviewShown shown = step(PreviewShown::FullSize, request);
    describe(shown, full);
    shown.full = std::make_shared<const QImage>(toImage(full.picture));
    post(shown);
  }

  PreviewWindow* window_;
  std::mutex lock_;
  std::condition_variable changed_;
  std::optional<PreviewRequest> pending_;
  std::atomic<bool> cancel_{false};
  bool stop_ = false;
  // The thread's own, kept from one request to the next.
  std::vector<std::string> inputs_;
  std::vector<std::string> files_;
  PreviewInput input_;
  // The preview's run: its bands stay on this thread, which must not take
  // processors from a conversion.
  Run run_{nullptr, 1};
  std::thread thread_;  // last: started once the members above exist
};

// ---- the picture view

PictureView::PictureView(QWidget* parent) : QWidget(parent) {
  setMinimumSize(160, 120);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  setAutoFillBackground(true);
}

void PictureView::setPicture(QImage picture) {
  picture_ = std::move(picture);
  drawn_ = {};
  update();
}

QRectF PictureView::pictureRect() const {
  if (picture_.isNull()) return {};
  const QSizeF fitted = QSizeF(picture_.size()).scaled(QSizeF(size()), Qt::KeepAspectRatio);
  return {QPointF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted};
}

void PictureView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), palette().color(QPalette::Dark));
  const QRectF place = pictureRect();
  if (place.isEmpty()) return;
  // Scaled once to the device's own pixels: as sharp at a scale factor of 2.
  const qreal ratio = devicePixelRatioF();
  const QSize pixels = (place.size() * ratio).toSize();
  if (drawn_.size() != pixels) {
    drawn_ = picture_.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    drawn_.setDevicePixelRatio(ratio);
  }
  painter.drawImage(place.topLeft(), drawn_);
}

void PictureView::mouseDoubleClickEvent(QMouseEvent* event) {
  const QRectF place = pictureRect();
  if (!place.contains(event->position())) return;
  const QPointF inside = event->position() - place.topLeft();
  emit pointAsked({inside.x() * picture_.width() / place.width(), inside.y() * picture_.height() / place.height()});
}

// ---- the window

QString aboutSize(long long bytes) {
  static const char* const kUnits[] = {"bytes", "KB", "MB", "GB"};
  double size = static_cast<double>(bytes);
  int unit = 0;
  while (size >= 1000 && unit < 3) {
    size /= 1000;
    ++unit;
  }
  const QString number = unit == 0 ? QString::number(bytes) : QString::number(size, 'f', 1);
  return toQString(FormatText(LookupText("Preview", "Size"), (number + " " + kUnits[unit]).toStdString()));
}

PreviewWindow::PreviewWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
  setWindowTitle(previewText("Title"));
  setAttribute(Qt::WA_QuitOnClose, false);
  before_ = new PictureView(this);
  before_->setAccessibleName(previewText("Before"));
  after_ = new PictureView(this);
  after_->setAccessibleName(previewText("After"));
  output_ = new QLineEdit(this);
  output_->setReadOnly(true);
  output_->setAccessibleName(previewText("Output"));
  previous_ = new QPushButton(previewText("Previous"), this);
  next_ = new QPushButton(previewText("Next"), this);
  place_ = new QLabel(this);
  actualSize_ = new QPushButton(previewText("Actual Size"), this);
  actualSize_->setAccessibleName(previewText("Actual Size Name"));
  actualSize_->setCheckable(true);

  auto* grid = new QGridLayout(this);
  grid->addWidget(before_, 0, 0);
  grid->addWidget(after_, 0, 1);
  grid->addWidget(output_, 1, 0, 1, 2);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(previous_);
  buttons->addWidget(place_);
  buttons->addWidget(next_);
  buttons->addStretch();
  buttons->addWidget(actualSize_);
  grid->addLayout(buttons, 2, 0, 1, 2);
  resize(kFirstSize);

  connect(previous_, &QPushButton::clicked, this, [this] { step(-1); });
  connect(next_, &QPushButton::clicked, this, [this] { step(1); });
  connect(actualSize_, &QPushButton::toggled, this, [this](bool on) { showActualSize(on); });
  connect(after_, &PictureView::pointAsked, this, [this](QPointF at) {
    showActualSize(!actual_, actual_ ? QPointF(-1, -1) : at / std::max(1e-9, wholeAfterScale()));
  });
  work_ = std::make_unique<PreviewWork>(this);
  showPlace();
}

PreviewWindow::~PreviewWindow() = default;

void PreviewWindow::setInputs(const QStringList& paths) {
  if (paths == inputs_) return;
  inputs_ = paths;
  index_ = 0;
  ask();
}

void PreviewWindow::setFormat(const std::string& formatKey) {
  if (formatKey == formatKey_) return;
  formatKey_ = formatKey;
  ask();
}

void PreviewWindow::setSettings(const ConversionSettings& s) {
  settings_ = s;
  ask();
}

void PreviewWindow::step(int by) {
  const int next = std::clamp(index_ + by, 0, std::max(0, count_ - 1));
  if (next == index_) return;
  index_ = next;
  ask();
}

void PreviewWindow::ask() {
  PreviewRequest request;
  request.number = ++asked_;
  for (const QString& path : inputs_)
    if (!path.trimmed().isEmpty()) request.inputs.push_back(path.trimmed().toStdString());
  request.index = index_;
  request.plan = planFormat(settings_, formatKey_);
  work_->ask(std::move(request));
}

bool PreviewWindow::working() const { return finished_ != asked_; }

double PreviewWindow::wholeAfterScale() const {
  if (!fullAfter_ || wholeAfter_.isNull() || fullAfter_->width() == 0) return 1.0;
  return 1.0 * wholeAfter_.width() / fullAfter_->width();
}

void PreviewWindow::take(const PreviewShown& shown) {
  if (shown.request != asked_) return;  // an answer to an older question
  index_ = shown.place;
  count_ = shown.count;
  showPlace();
  QString line;
  switch (shown.kind) {
    case PreviewShown::NoInput:
      before_->setPicture({});
      after_->setPicture({});
      line = toQString(LookupText("Msg", "Empty input files"));
      finished_ = shown.request;
      break;
    case PreviewShown::Before:
      before_->setPicture(shown.picture);
      if (shown.failureReason.empty()) return;
      after_->setPicture({});
      fullAfter_.reset();
      line = toQString(FormatText(LookupText("Preview", "Output Name"), shown.inputName, shown.failureReason));
      finished_ = shown.request;
      break;
    case PreviewShown::After:
    case PreviewShown::FullSize:
      line = outputLine(shown);
      if (shown.kind == PreviewShown::After) {
        wholeAfter_ = shown.picture;
        fullAfter_.reset();
        shownBytes_ = 0;
        if (!shown.failureReason.empty()) finished_ = shown.request;
      } else {
        fullAfter_ = shown.full;
        shownBytes_ = shown.encodedBytes;
        finished_ = shown.request;
      }
      if (actual_ && fullAfter_) showActualRegion();
      else after_->setPicture(wholeAfter_);
      break;
  }
  output_->setText(line);
  output_->setCursorPosition(0);
  output_->setAccessibleDescription(line);
  emit resultShown();
}

QString PreviewWindow::outputLine(const PreviewShown& shown) const {
  if (!shown.failureReason.empty())
    return toQString(FormatText(LookupText("Preview", "Output Name"), shown.inputName, shown.failureReason));
  if (shown.kind == PreviewShown::After) {
    const std::string sizing = LookupText("Preview", "Sizing");
    const std::string text = FormatText(LookupText("Preview", "Output Line"), std::to_string(shown.width),
                                        std::to_string(shown.height), std::to_string(shown.depth), sizing);
    return toQString(FormatText(LookupText("Preview", "Output Name"), shown.fileName, text));
  }
  const std::string text = FormatText(LookupText("Preview", "Output Line"), std::to_string(shown.width),
                                      std::to_string(shown.height), std::to_string(shown.depth),
                                      aboutSize(shown.encodedBytes).toStdString());
  return toQString(FormatText(LookupText("Preview", "Output Name"), shown.fileName, text));
}

void PreviewWindow::showPlace() {
  place_->setText(count_ > 0 ? toQString(FormatText(LookupText("Preview", "Place"), std::to_string(index_ + 1),
                                                    std::to_string(count_)))
                             : QString());
  previous_->setEnabled(index_ > 0);
  next_->setEnabled(index_ + 1 < count_);
  previous_->setVisible(count_ > 1);
  next_->setVisible(count_ > 1);
  place_->setVisible(count_ > 1);
}

void PreviewWindow::showActualSize(bool on, QPointF at) {
  actual_ = on;
  if (at.x() >= 0) actualAt_ = at;
  if (actualSize_->isChecked() != on) actualSize_->setChecked(on);
  if (actual_ && fullAfter_) showActualRegion();
  else after_->setPicture(wholeAfter_);
}

// The part of the full-size output that fills the view at one output pixel
// to one screen pixel, around the place asked (its centre by default).
void PreviewWindow::showActualRegion() {
  const QSize view = after_->size() * after_->devicePixelRatioF();
  const QSize full = fullAfter_->size();
  const QPointF centre = actualAt_.x() >= 0 ? actualAt_ : QPointF(full.width() / 2.0, full.height() / 2.0);
  const int width = std::min(view.width(), full.width()), height = std::min(view.height(), full.height());
  const int left = std::clamp(static_cast<int>(centre.x()) - width / 2, 0, full.width() - width);
  const int top = std::clamp(static_cast<int>(centre.y()) - height / 2, 0, full.height() - height);
  after_->setPicture(fullAfter_->copy(left, top, width, height));
}

void PreviewWindow::placeFrom(const ConversionSettings& s, QPoint unplaced) {
  if (s.previewWidth <= 0 || s.previewHeight <= 0) {
    setGeometry(QRect(unplaced, kFirstSize));
    return;
  }
  // The recorded place may come from another monitor or a hand-edited file.
  setGeometry(fitIntoArea(s.previewX, s.previewY, s.previewWidth, s.previewHeight,
                          availableScreenArea(s.previewX, s.previewY), minimumSize()));
}

void PreviewWindow::recordPlace(ConversionSettings& s) const {
  if (windowState() & Qt::WindowMinimized) return;
  const bool normal = !(windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen));
  const QRect place = normal ? geometry() : normalGeometry();
  if (!place.isValid()) return;
  s.previewX = place.x();
  s.previewY = place.y();
  s.previewWidth = place.width();
  s.previewHeight = place.height();
}

void PreviewWindow::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    close();
    return;
  }
  QWidget::keyPressEvent(event);
}

void PreviewWindow::closeEvent(QCloseEvent* event) {
  // A closed window holds no picture: the thread drops its input.
  inputs_.clear();
  ask();
  emit closing();
  QWidget::closeEvent(event);
}

}  // namespace tarvex
