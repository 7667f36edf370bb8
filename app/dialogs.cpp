// SPDX-FileCopyrightText: 2026 The Varrowby developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/dialogs.h"

#include <QFileDialog>
#include <QMessageBox>

namespace varrowby {
namespace {

// The titles of the file dialogs. Windows' own dialogs carry titles in the system's
// language; GTK's would show none.
#ifdef Q_OS_WIN
const QString kOpenTitle, kSaveTitle;
#else
const QString kOpenTitle = QStringLiteral("Открыть HTML файл");
const QString kSaveTitle = QStringLiteral("Сохранить файл");
#endif

}  // namespace

QString QtDialogs::open_html_file(QWidget* parent, const QString& folder) {
  return QFileDialog::getOpenFileName(parent, kOpenTitle, folder,
                                      QStringLiteral("HTML files (*.htm *.html)"));
}

QString QtDialogs::save_text_file(QWidget* parent, const QString& folder, const QString& name) {
  QFileDialog dialog(parent, kSaveTitle, folder);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setNameFilter(QStringLiteral("Text files (*.txt)"));
  // No default suffix: Windows' own dialog adds it to every suffix it does not know
  // (oscam.srvid became oscam.srvid.txt). The window adds ".txt" to a name without one.
  if (!name.isEmpty()) dialog.selectFile(name);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
  return dialog.selectedFiles().constFirst();
}

bool QtDialogs::ask_replace(QWidget* parent, const QString& path) {
  return QMessageBox::question(
             parent, kSaveTitle.isEmpty() ? QStringLiteral("Сохранить файл") : kSaveTitle,
             QStringLiteral("Файл %1 уже существует. Заменить его?").arg(path),
             QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
}

void QtDialogs::show_error(QWidget* parent, const QString& message) {
  QMessageBox::critical(parent, QStringLiteral("Ошибка"), message);
}

}  // namespace varrowby
