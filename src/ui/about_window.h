// SPDX-License-Identifier: GPL-3.0-or-later
// Form2, the About window that Info opens: title, credits, version and contact lines.
#pragma once

#include <QFrame>
#include <QLabel>
#include <QWidget>

namespace teska::ui {

// Because it is inline constexpr, this one definition serves every unit that includes the header;
// it is shown after the version.
inline constexpr const char* VersionDate = "14 Aug 2009";

class Form2 : public QWidget {
  Q_OBJECT

 public:
  explicit Form2(double dotsPerInch, QWidget* parent = nullptr);

  // Each pointer is null until the constructor sets it; the widgets belong to their Qt parents.
  QLabel* Label1 = nullptr;
  QLabel* Label2 = nullptr;
  QLabel* Label3 = nullptr;
  QLabel* Label4 = nullptr;
  QLabel* Label5 = nullptr;
  QLabel* Label6 = nullptr;
  QLabel* Label7 = nullptr;
  QLabel* Label8 = nullptr;
  QFrame* Frame1 = nullptr;
  QLabel* Image1 = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QLabel* AddLabel(QWidget* parent, int left, int top, int width, int height, const QString& text);
  void Form_Load();
  int Pixels(int twips) const;

  // Pixels uses this to convert twips.
  double dotsPerInch_;
  bool centred_ = false;
};

}  // namespace teska::ui
