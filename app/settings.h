// SPDX-FileCopyrightText: 2026 The Varrowby developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>
#include <QTemporaryDir>
#include <optional>

#include "files/cleanup.h"

namespace varrowby {

// Keeps every settings file the process writes in a temporary folder that is removed with
// this object: Qt's file dialogs store their history, last folder and view through
// QSettings, and the window stores nothing between runs. Covers the native and the INI
// format in the user and the system scope. On Windows the native format is the registry,
// which no path redirects: what the dialogs write there stays (see the README). A signal
// that ends the process removes the folder too (see prepare_process).
class TemporarySettings {
 public:
  TemporarySettings();
  ~TemporarySettings();
  TemporarySettings(const TemporarySettings&) = delete;
  TemporarySettings& operator=(const TemporarySettings&) = delete;

  // Returns the folder that holds the settings while this object lives, or "" when no
  // temporary folder could be made; settings then go nowhere either, as the paths point
  // into a folder that does not exist.
  QString path() const;

 private:
  CleanupName cleanup_;  // the folder, for a signal that ends the process
  std::optional<QTemporaryDir> dir_;
};

}  // namespace varrowby
