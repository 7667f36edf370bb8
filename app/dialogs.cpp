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
const QString kOpenTitle, kUpdateTitle;
#else
const QString kOpenTitle = QStringLiteral("Открыть HTML файл");
const QString kUpdateTitle = QStringLiteral("Обновить файл");
#endif
// Save uses Qt's own dialog everywhere (see save_text_file), which carries this title.
const QString kSaveTitle = QStringLiteral("Сохранить файл");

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
  // The name comes back as typed: the window adds ".txt" to a name without a suffix. Windows'
  // own dialog cannot do that: Qt gives it the filter's suffix as its default, which it adds
  // to every suffix it does not know (oscam.srvid became oscam.srvid.txt).
#ifdef Q_OS_WIN
  dialog.setOption(QFileDialog::DontUseNativeDialog);
#endif
  if (!name.isEmpty()) dialog.selectFile(name);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
  return dialog.selectedFiles().constFirst();
}

bool QtDialogs::ask_replace(QWidget* parent, const QString& path) {
  return QMessageBox::question(
             parent, kSaveTitle, QStringLiteral("Файл %1 уже существует. Заменить его?").arg(path),
             QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
}

QString QtDialogs::open_srvid_file(QWidget* parent, const QString& folder) {
  return QFileDialog::getOpenFileName(
      parent, kUpdateTitle, folder,
      QStringLiteral("oscam.srvid, oscam.srvid2 (oscam.srvid oscam.srvid2);;All files (*)"));
}

std::optional<bool> QtDialogs::confirm_update(QWidget* parent, const UpdatePreview& preview) {
  UpdateDialog dialog(parent, preview);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return dialog.prune();
}

void QtDialogs::show_error(QWidget* parent, const QString& message) {
  QMessageBox::critical(parent, QStringLiteral("Ошибка"), message);
}

}  // namespace varrowby
