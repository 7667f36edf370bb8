// SPDX-FileCopyrightText: 2026 The Varrowby developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>
#include <optional>

#include "app/update_dialog.h"

class QWidget;

namespace varrowby {

// The modal dialogs of the window, behind an interface so that tests never meet one.
class Dialogs {
 public:
  virtual ~Dialogs() = default;
  // Returns the page the user picked in the platform's open dialog, which starts in
  // `folder`, or "" on cancel.
  virtual QString open_html_file(QWidget* parent, const QString& folder) = 0;
  // Returns the file name the user gave in the platform's save dialog, which starts in
  // `folder` with `name` offered (when not empty), or "" on cancel. The name is as typed:
  // the dialog adds no suffix.
  virtual QString save_text_file(QWidget* parent, const QString& folder, const QString& name) = 0;
  // Asks whether the file at `path`, which exists, is to be replaced; returns true for yes.
  virtual bool ask_replace(QWidget* parent, const QString& path) = 0;
  // Returns the Oscam file the user picked to update in the platform's open dialog, which
  // starts in `folder`, or "" on cancel.
  virtual QString open_srvid_file(QWidget* parent, const QString& folder) = 0;
  // Shows what an update would change; returns whether to remove the channels not on the
  // page when the user chose "Обновить", nothing on "Отмена".
  virtual std::optional<bool> confirm_update(QWidget* parent, const UpdatePreview& preview) = 0;
  // Shows `message` in an error box titled "Ошибка" until the user closes it.
  virtual void show_error(QWidget* parent, const QString& message) = 0;
};

// The real dialogs of the platform.
class QtDialogs : public Dialogs {
 public:
  QString open_html_file(QWidget* parent, const QString& folder) override;
  QString save_text_file(QWidget* parent, const QString& folder, const QString& name) override;
  bool ask_replace(QWidget* parent, const QString& path) override;
  QString open_srvid_file(QWidget* parent, const QString& folder) override;
  std::optional<bool> confirm_update(QWidget* parent, const UpdatePreview& preview) override;
  void show_error(QWidget* parent, const QString& message) override;
};

}  // namespace varrowby
