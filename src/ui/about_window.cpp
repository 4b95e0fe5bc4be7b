// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/about_window.h"

#include <QKeyEvent>
#include <QShowEvent>

#include "ui/accessible_names.h"
#include "ui/layout_table.h"
#include "ui/window_style.h"

#ifndef TESKA_VERSION
// This applies only when the build defines no TESKA_VERSION; Form_Load shows it in Label2.
#define TESKA_VERSION "1.0.1"
#endif

namespace teska::ui {

// This builds the same layout as AboutWindow in twips, but keeps each control in a public member.
// No objectName is set.
Form2::Form2(double dotsPerInch, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint),
      dotsPerInch_(dotsPerInch) {
  setWindowTitle(QStringLiteral(" Info"));
  setWindowIcon(SatelliteIcon());
  setFont(SansFont(8.25));
  setAutoFillBackground(true);
  SetBackground(this, White);
  setFixedSize(Pixels(5925), Pixels(2865));

  Label1 = AddLabel(this, 120, 120, 5655, 375, QStringLiteral("TESKA-5 (Vorlan) Telemetry Decoder"));
  Label1->setFont(SansFont(13.5, true));
  SetTextColour(Label1, TitleBlue);
  Label3 = AddLabel(this, 120, 600, 3015, 255, QStringLiteral("Ground station software team"));
  Label8 = AddLabel(this, 120, 960, 735, 255, QStringLiteral("by GST"));
  Label8->setFont(SansFont(8.25, true));
  SetTextColour(Label8, Qt::black);

  // Frame1 must exist before Label2, because Label2 is its child and uses the frame's coordinates.
  Frame1 = new QFrame(this);
  Frame1->setFrameShape(QFrame::Box);
  Frame1->setGeometry(Pixels(120), Pixels(1320), Pixels(3495), Pixels(615));
  Label2 = AddLabel(Frame1, 120, 240, 3255, 255, QString());
  Label2->setAlignment(Qt::AlignCenter);

  Image1 = AddLabel(this, 3720, 720, 2055, 2025, QString());
  Image1->setPixmap(SatellitePixmap());
  Image1->setScaledContents(true);

  Label6 = AddLabel(this, 120, 2160, 855, 255, QStringLiteral("Homepage:"));
  Label4 = AddLabel(this, 1080, 2160, 1815, 255, QStringLiteral("example.org/teska"));
  Label7 = AddLabel(this, 120, 2520, 615, 255, QStringLiteral("e-mail:"));
  Label5 = AddLabel(this, 1080, 2520, 1815, 255, QStringLiteral("teska@example.org"));
  // They look like links but, as in the original window, react to no click.
  for (QLabel* link : {Label4, Label5}) {
    QFont font = SansFont(8.25);
    font.setUnderline(true);
    link->setFont(font);
    SetTextColour(link, CountBlue);
  }
  // Form_Load writes Label2, so it must follow Label2's creation.
  Form_Load();
  // The whole window is passed here, not the picture and the version frame.
  NameAboutWindow(*this);
}

int Form2::Pixels(int twips) const {
  return TwipsToPixels(twips, dotsPerInch_);
}

// The parent owns the label, and the twip geometry is relative to that parent.
QLabel* Form2::AddLabel(QWidget* parent, int left, int top, int width, int height, const QString& text) {
  auto* label = new QLabel(text, parent);
  label->setGeometry(Pixels(left), Pixels(top), Pixels(width), Pixels(height));
  return label;
}

// Called once, from the constructor, to fill Label2 with the version text.
void Form2::Form_Load() {
  Label2->setText(
      QStringLiteral("Version %1    (%2)").arg(QStringLiteral(TESKA_VERSION), QLatin1String(VersionDate)));
}

// Escape closes it, as it closes a dialog.
void Form2::keyPressEvent(QKeyEvent* event) {
  // Only a bare Escape closes the window; any modifier passes the key to QWidget.
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    close();
    return;
  }
  QWidget::keyPressEvent(event);
}

// No owner is named, so the window opens centred on the screen.
void Form2::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // centred_ persists for the window's lifetime and is passed on every show.
  CentreOnScreenOnce(this, centred_);
}

}  // namespace teska::ui
