// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/dialogs/file_dialogs.h"

#include <QFileIconProvider>
#include <QFileInfo>
#include <QMimeDatabase>

namespace teska::ui {
namespace {

// Icons and type names from a file's name, never from its contents.
class NameOnlyIcons : public QFileIconProvider {
 public:
  using QFileIconProvider::icon;

  // Folders get the generic folder icon; a file gets the theme icon of its MIME type, matched by
  // extension, falling back to the generic file icon.
  QIcon icon(const QFileInfo& info) const override {
    if (info.isDir()) return icon(Folder);
    return QIcon::fromTheme(TypeByName(info).iconName(), icon(File));
  }

  QString type(const QFileInfo& info) const override {
    if (info.isDir()) return QStringLiteral("Folder");
    const QMimeType type = TypeByName(info);
    // isDefault marks a name no type matched; then "data.xyz" reads "xyz File" and a name without
    // a suffix reads "File".
    if (!type.isDefault()) return type.comment();
    return info.suffix().isEmpty() ? QStringLiteral("File") : info.suffix() + QStringLiteral(" File");
  }

 private:
  QMimeType TypeByName(const QFileInfo& info) const {
    // MatchExtension decides by the name alone, so the file is never opened to sniff its contents.
    return names_.mimeTypeForFile(info.fileName(), QMimeDatabase::MatchExtension);
  }

  QMimeDatabase names_;
};

QString RunDialog(QFileDialog& dialog) {
  if (dialog.exec() != QDialog::Accepted) return {};
  // value(0) yields an empty string when nothing was selected, the same answer as a cancel.
  return dialog.selectedFiles().value(0);
}

// A dialog that takes a new name as well as an existing one; acceptText, where given,
// is its button's caption.
QString RunSaveDialog(QWidget* parent, const QString& title, const QString& suggested, const QString& filter,
                      QFileDialog::Options options, const QString& acceptText) {
  // icons is declared before dialog, so it is destroyed after it and outlives every use the dialog
  // makes of it.
  NameOnlyIcons icons;
  QFileDialog dialog(parent, title, suggested, filter);
  // The non-native dialog is forced because only it uses the icon provider set below.
  dialog.setOptions(options | QFileDialog::DontUseNativeDialog);
  dialog.setIconProvider(&icons);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  // AnyFile accepts a name that does not exist yet.
  dialog.setFileMode(QFileDialog::AnyFile);
  if (!acceptText.isEmpty()) dialog.setLabelText(QFileDialog::Accept, acceptText);
  return RunDialog(dialog);
}

}  // namespace

QString ChooseFileToOpen(QWidget* parent, const QString& title, const QString& folder, const QString& filter,
                         QString* selectedFilter) {
  NameOnlyIcons icons;
  QFileDialog dialog(parent, title, folder, filter);
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setIconProvider(&icons);
  dialog.setFileMode(QFileDialog::ExistingFile);
  // An empty filter name keeps the dialog's default filter.
  if (selectedFilter && !selectedFilter->isEmpty()) dialog.selectNameFilter(*selectedFilter);
  const QString chosen = RunDialog(dialog);
  // On cancel, selectedFilter keeps the value it came in with.
  if (selectedFilter && !chosen.isEmpty()) *selectedFilter = dialog.selectedNameFilter();
  return chosen;
}

QString ChooseFileToSave(QWidget* parent, const QString& title, const QString& suggested,
                         const QString& filter, QFileDialog::Options options) {
  return RunSaveDialog(parent, title, suggested, filter, options, {});
}

QString ChooseFileToOpenOrCreate(QWidget* parent, const QString& title, const QString& suggested,
                                 const QString& filter) {
  // DontConfirmOverwrite lets an existing file be chosen without a question; the ampersand gives
  // the button its O shortcut.
  return RunSaveDialog(parent, title, suggested, filter, QFileDialog::DontConfirmOverwrite,
                       QStringLiteral("&Open"));
}

}  // namespace teska::ui
