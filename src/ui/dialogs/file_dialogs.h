// SPDX-License-Identifier: GPL-3.0-or-later
// The program's file dialogs. They never open a file they list: the archive is an SQLite
// file whose locks belong to this process, and closing any descriptor of it or of its
// -wal and -shm files drops them, so another program could rebuild the archive's shared
// index under this one's feet. A dialog that looks into files to tell their types does
// exactly that, so these tell types by the name alone and use the toolkit's own dialog,
// whose icons this program chooses.
#pragma once

#include <QFileDialog>
#include <QString>
#include <QWidget>

namespace teska::ui {

// An existing file to open; selectedFilter, when given, is the filter shown first and is
// set to the one in use when the dialog ends. Empty when the operator cancels.
QString ChooseFileToOpen(QWidget* parent, const QString& title, const QString& folder, const QString& filter,
                         QString* selectedFilter = nullptr);

// A file to write; suggested is a folder, a file name or a path. Empty when the operator
// cancels.
QString ChooseFileToSave(QWidget* parent, const QString& title, const QString& suggested,
                         const QString& filter, QFileDialog::Options options = {});

// A file to open that need not exist yet, where a new name makes a new file: a save dialog
// that asks nothing of a file that exists, and whose button reads "Open". Empty when the
// operator cancels.
QString ChooseFileToOpenOrCreate(QWidget* parent, const QString& title, const QString& suggested,
                                 const QString& filter);

}  // namespace teska::ui
