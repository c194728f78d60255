// The Preview window: the input as read beside the picture the conversion
// would write, under the settings as they are being edited, with the output's
// size, depth, file size and name. The pictures are worked out on one
// background thread of low priority, so the window never waits for them and a
// running conversion hardly notices them.
#pragma once

#include <QImage>
#include <QStringList>
#include <QWidget>
#include <memory>
#include <string>

#include "core/settings.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace tarvex {

class PreviewWork;
struct PreviewShown;

// A picture scaled to fit its place with its proportions kept, drawn at the
// screen's own pixel density.
class PictureView : public QWidget {
  Q_OBJECT

 public:
  explicit PictureView(QWidget* parent = nullptr);
  void setPicture(QImage picture);
  const QImage& picture() const { return picture_; }
  QSize sizeHint() const override { return {320, 240}; }

 signals:
  // A double-click, at this place of the picture (in its own pixels).
  void pointAsked(QPointF at);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  QRectF pictureRect() const;

  QImage picture_;
  QImage drawn_;  // picture_ at the size it was last drawn
};

class PreviewWindow : public QWidget {
  Q_OBJECT

 public:
  explicit PreviewWindow(QWidget* parent = nullptr);
  ~PreviewWindow() override;

  // What is previewed: files, folders and lists of paths, as the main
  // window's input stands; the first bitmap is shown.
  void setInputs(const QStringList& paths);
  // The output format key ("jpg").
  void setFormat(const std::string& formatKey);
  // The settings to preview with: the saved ones or the Preferences window's
  // edited copy.
  void setSettings(const ConversionSettings& s);
  // Goes `by` bitmaps on in the list (wrapping neither way).
  void step(int by);
  // Takes the place and size recorded in `s`, kept on the screen; a window
  // never placed opens at `unplaced` (its top-left) at its first size.
  void placeFrom(const ConversionSettings& s, QPoint unplaced);
  // Records its place and size in `s` for the next opening; a minimised
  // window changes nothing, a maximised one gives its normal geometry.
  void recordPlace(ConversionSettings& s) const;
  // The after view at 1:1 around `at` (a place of the output, in its own
  // pixels) when `on`; back to the whole picture when not.
  void showActualSize(bool on, QPointF at = {-1, -1});

  PictureView* beforeView() const { return before_; }
  PictureView* afterView() const { return after_; }
  QLineEdit* outputLine() const { return output_; }
  QPushButton* previousButton() const { return previous_; }
  QPushButton* nextButton() const { return next_; }
  QPushButton* actualSizeButton() const { return actualSize_; }
  QLabel* placeLabel() const { return place_; }
  // The encoded size of the output, once the full-size pass told it; 0 before.
  long long shownBytes() const { return shownBytes_; }
  // True until everything the last change asked for is shown, the full-size
  // figures included.
  bool working() const;

 signals:
  // A result was shown: the views or the output line changed.
  void resultShown();
  // The window is closing (it is only hidden): its place is to be recorded.
  void closing();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  friend class PreviewWork;  // hands its answers to take()

  void ask();
  void take(const PreviewShown& shown);
  QString outputLine(const PreviewShown& shown) const;
  double wholeAfterScale() const;
  void showPlace();
  void showActualRegion();

  std::unique_ptr<PreviewWork> work_;
  QStringList inputs_;
  std::string formatKey_;
  ConversionSettings settings_;
  int index_ = 0;
  int count_ = 0;
  int asked_ = 0;     // the number of the last request
  int finished_ = 0;  // the last request whose full-size figures are shown
  long long shownBytes_ = 0;
  bool actual_ = false;
  QPointF actualAt_{-1, -1};
  std::shared_ptr<const QImage> fullAfter_;  // the output at full size, once known
  QImage wholeAfter_;                        // the proxy's after picture
  PictureView* before_ = nullptr;
  PictureView* after_ = nullptr;
  QLineEdit* output_ = nullptr;
  QPushButton* previous_ = nullptr;
  QPushButton* next_ = nullptr;
  QPushButton* actualSize_ = nullptr;
  QLabel* place_ = nullptr;
};

// "about 1.2 MB": the size in the unit that keeps it under 1000.
QString aboutSize(long long bytes);

}  // namespace tarvex
