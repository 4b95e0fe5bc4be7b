// SPDX-License-Identifier: GPL-3.0-or-later
// The About window that Info opens: title, credits, version and contact lines.
#pragma once

#include <QFrame>
#include <QLabel>
#include <QWidget>

namespace teska::ui {

inline constexpr const char* VersionDate = "14 Aug 2009";

// Its controls keep their form names (Label1 .. Label8, Frame1, Image1) as objectName.
class AboutWindow : public QWidget {
  Q_OBJECT

 public:
  explicit AboutWindow(double dotsPerInch, QWidget* parent = nullptr);

 protected:
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QLabel* AddLabel(QWidget* parent, const char* formName, int left, int top, int width, int height,
                   const QString& text);
  void ShowVersion();
  int Pixels(int twips) const;

  double dotsPerInch_;
  bool centred_ = false;
  QFrame* versionBox_ = nullptr;
  QLabel* version_ = nullptr;
};

}  // namespace teska::ui
