// "tarvex -t [folder]": the main window with example content, photographed
// into tarvex1.jpg and a smaller tarvex1x.jpg.
#pragma once

#include <QString>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

class QImage;
class QWidget;

namespace tarvex {

// What the snapshot needs of the main window: the window itself (placed and
// shown) and ways to fill its fields.
struct SnapshotScene {
  QWidget* window = nullptr;
  std::function<void(const QString&)> showInputFile;    // the text of the input file field
  std::function<void(const QString&)> addOutputFolder;  // added to the output folder box and shown
  std::vector<QWidget*> focusOrder;                     // format selector, output folder field, Convert
};

// The seven example input names, each with an extension picked at random
// from the offered input extensions.
std::vector<std::string> snapshotExampleNames();

// Where the pictures go: the program's folder for "", with a final "/";
// "" when that is not an existing folder.
std::string snapshotFolder(std::string_view given);

// The window's picture with the web address written on it in "Tahoma" 8 pt
// (or fontconfig's substitute for it).
QImage snapshotPicture(QWidget* window);

// Saves `picture` as folder + "tarvex1.jpg" (quality 90) and a copy at half
// the size as "tarvex1x.jpg". Each file is replaced whole or not at all.
// Returns true when both were written.
bool saveSnapshotPictures(const QImage& picture, const std::string& folder);

// Shows the fourth example name and the folder "d:\converted\" in the
// scene, walks the focus over its controls, lets 500 ms of events pass and
// saves the pictures into `folder` (which must exist). Returns true when both
// were written.
bool photographScene(const SnapshotScene& scene, const std::string& folder);

// The main window at 400, 400, 510 wide and 260 high below its menu bar,
// initialised as at start-up but without the update check, photographed into
// `folder` (which must exist). Returns true when both pictures were written.
bool takeMainWindowSnapshot(const std::string& folder);

}  // namespace tarvex
