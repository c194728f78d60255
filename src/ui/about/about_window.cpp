#include "ui/about/about_window.h"

// Before Qt: the image sets have a member named like Qt's "slots" keyword.
#include "gfx/image_sets.h"

#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QPushButton>

#include "core/program.h"
#include "core/settings.h"
#include "i18n/catalogue.h"
#include "ui/about/info_commands.h"
#include "ui/about/secondary_window.h"
#include "ui/messages.h"
#include "update/web_links.h"

namespace tarvex {

namespace {

QLabel* addText(QDialog* window, const QString& text, QRect place) {
  auto* label = new QLabel(text, window);
  label->setGeometry(place);
  return label;
}

// A blue link that hands `target` to the desktop's opener when clicked.
QLabel* addLink(QDialog* window, const QString& text, const std::string& target, QRect place) {
  auto* link = new QLabel(window);
  link->setText(QStringLiteral("<a href=\"open\" style=\"color:#0000ff\">%1</a>").arg(text.toHtmlEscaped()));
  link->setTextFormat(Qt::RichText);
  link->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
  link->setFocusPolicy(Qt::TabFocus);
  link->setCursor(Qt::PointingHandCursor);
  link->setAccessibleName(text);
  link->setToolTip(toQString(target));
  link->setGeometry(place);
  QObject::connect(link, &QLabel::linkActivated, link, [target] { openOrExplain(target); });
  return link;
}

}  // namespace

QDialog* createAboutWindow(QWidget* parent) {
  auto* window = new QDialog(parent);
  window->setObjectName("aboutWindow");
  window->setWindowTitle(toQString(LookupText("About", "Title")));
  window->setFixedSize(360, 240);

  auto* banner = new QLabel(window);
  banner->setObjectName("banner");
  banner->setGeometry(0, 0, 360, 40);
  banner->setPixmap(QPixmap::fromImage(toQImage(programImages().images[kAboutBannerImage])));
  banner->setAccessibleName(toQString(programTitle()));

  auto* frame = new QFrame(window);
  frame->setGeometry(0, 40, 360, 150);
  frame->setFrameStyle(QFrame::Box | QFrame::Plain);
  frame->lower();

  addText(window, toQString(programTitle()), {20, 50, 320, 20})->setObjectName("title");
  addText(window, toQString(kNoticeLine), {20, 70, 320, 20})->setObjectName("notice");
  QLabel* webCaption = addText(window, toQString(LookupText("About", "Website")), {80, 100, 60, 20});
  QLabel* mailCaption = addText(window, toQString(LookupText("About", "Email")), {80, 120, 50, 20});
  QLabel* web = addLink(window, toQString(kVendorWebAddress), std::string(kVendorWebAddress), {140, 100, 215, 20});
  QLabel* mail = addLink(window, toQString(kSupportEmailAddress), supportMailAddress(), {140, 120, 215, 20});
  web->setObjectName("webLink");
  mail->setObjectName("mailLink");
  webCaption->setBuddy(web);
  mailCaption->setBuddy(mail);

  // Enter and Escape both act as OK.
  auto* ok = new QPushButton(toQString(LookupText("Dialog", "OK")), window);
  ok->setObjectName("ok");
  ok->setGeometry(140, 200, 80, 25);
  ok->setDefault(true);
  ok->setFocus();
  QObject::connect(ok, &QPushButton::clicked, window, &QDialog::accept);
  return window;
}

}  // namespace tarvex
