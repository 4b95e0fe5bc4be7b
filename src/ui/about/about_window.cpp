// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/about/about_window.h"

#include <QKeyEvent>
#include <QShowEvent>

#include "ui/accessibility/accessible_names.h"
#include "ui/form/layout_table.h"
#include "ui/style/window_style.h"

#ifndef TESKA_VERSION
// This applies only when the build defines no TESKA_VERSION; ShowVersion writes it into the
// version box.
#define TESKA_VERSION "1.0.1"
#endif

namespace teska::ui {

// CustomizeWindowHint limits the frame to the listed hints: a title and a close button, with a
// fixed size. dotsPerInch_ is set in the initialiser list, before the body's first Pixels call
// needs it.
AboutWindow::AboutWindow(double dotsPerInch, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint),
      dotsPerInch_(dotsPerInch) {
  setObjectName(QStringLiteral("Form2"));
  setWindowTitle(QStringLiteral(" Info"));
  setWindowIcon(SatelliteIcon());
  setFont(SansFont(8.25));
  setAutoFillBackground(true);
  SetBackground(this, White);
  // Every position and size in this window is given in twips and converted by Pixels.
  setFixedSize(Pixels(5925), Pixels(2865));

  QLabel* title =
      AddLabel(this, "Label1", 120, 120, 5655, 375, QStringLiteral("TESKA-5 (Vorlan) Telemetry Decoder"));
  title->setFont(SansFont(13.5, true));
  SetTextColour(title, TitleBlue);
  AddLabel(this, "Label3", 120, 600, 3015, 255, QStringLiteral("Ground station software team"));
  QLabel* byLine = AddLabel(this, "Label8", 120, 960, 735, 255, QStringLiteral("by GST"));
  byLine->setFont(SansFont(8.25, true));
  SetTextColour(byLine, Qt::black);

  // versionBox_ must exist before version_, because version_ is its child and is placed in the
  // frame's own coordinates.
  versionBox_ = new QFrame(this);
  versionBox_->setObjectName(QStringLiteral("Frame1"));
  versionBox_->setFrameShape(QFrame::Box);
  versionBox_->setGeometry(Pixels(120), Pixels(1320), Pixels(3495), Pixels(615));
  version_ = AddLabel(versionBox_, "Label2", 120, 240, 3255, 255, QString());
  version_->setAlignment(Qt::AlignCenter);

  QLabel* picture = AddLabel(this, "Image1", 3720, 720, 2055, 2025, QString());
  // The pixmap is stretched to the label's converted size rather than shown at its own size.
  picture->setPixmap(SatellitePixmap());
  picture->setScaledContents(true);

  AddLabel(this, "Label6", 120, 2160, 855, 255, QStringLiteral("Homepage:"));
  QLabel* homepage = AddLabel(this, "Label4", 1080, 2160, 1815, 255, QStringLiteral("example.org/teska"));
  AddLabel(this, "Label7", 120, 2520, 615, 255, QStringLiteral("e-mail:"));
  QLabel* mail = AddLabel(this, "Label5", 1080, 2520, 1815, 255, QStringLiteral("teska@example.org"));
  // They look like links but, as in the original window, react to no click.
  for (QLabel* link : {homepage, mail}) {
    QFont font = SansFont(8.25);
    font.setUnderline(true);
    link->setFont(font);
    SetTextColour(link, CountBlue);
  }
  // ShowVersion writes into version_, so it has to run after version_ is created above.
  ShowVersion();
  NameAboutWindow(picture, versionBox_);
}

int AboutWindow::Pixels(int twips) const {
  return TwipsToPixels(twips, dotsPerInch_);
}

// The parent takes ownership of the new label, and its geometry is relative to that parent.
// formName becomes the objectName.
QLabel* AboutWindow::AddLabel(QWidget* parent, const char* formName, int left, int top, int width, int height,
                              const QString& text) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(QString::fromLatin1(formName));
  label->setGeometry(Pixels(left), Pixels(top), Pixels(width), Pixels(height));
  return label;
}

// The one text the window writes as it is made: each new About window writes it again.
void AboutWindow::ShowVersion() {
  // The text has the form "Version <TESKA_VERSION>    (<VersionDate>)".
  version_->setText(
      QStringLiteral("Version %1    (%2)").arg(QStringLiteral(TESKA_VERSION), QLatin1String(VersionDate)));
}

// Escape closes it, as it closes a dialog.
void AboutWindow::keyPressEvent(QKeyEvent* event) {
  // Only a bare Escape closes the window; Escape with any modifier goes to QWidget's handler.
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    close();
    return;
  }
  QWidget::keyPressEvent(event);
}

// No owner is named, so the window opens centred on the screen.
void AboutWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // centred_ starts false and lasts as long as the window, so CentreOnScreenOnce receives the same
  // flag on every show.
  CentreOnScreenOnce(this, centred_);
}

}  // namespace teska::ui
