// SPDX-FileCopyrightText: 2026 The Varrowby developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/settings.h"

#include <QDir>
#include <QSettings>

#include "files/files.h"

namespace varrowby {

TemporarySettings::TemporarySettings() {
  {
    // The folder and the record of its name come together, with no signal in between.
    const SignalDeferral defer;
    dir_.emplace();
    if (dir_->isValid()) cleanup_.set_directory(path_from_utf8(dir_->path().toStdString()));
  }
  // Without a temporary folder, a path that cannot exist: a failed write is better than a
  // file left in the user's configuration.
  const QString target =
      dir_->isValid() ? dir_->path()
                      : QDir::temp().filePath(QStringLiteral("varrowby-no-settings/missing"));
  QSettings::setDefaultFormat(QSettings::IniFormat);
  for (const QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat}) {
    for (const QSettings::Scope scope : {QSettings::UserScope, QSettings::SystemScope})
      QSettings::setPath(format, scope, target);
  }
}

TemporarySettings::~TemporarySettings() {
  const SignalDeferral defer;
  dir_.reset();  // removes the folder
  cleanup_.release();
}

QString TemporarySettings::path() const { return dir_->isValid() ? dir_->path() : QString(); }

}  // namespace varrowby
