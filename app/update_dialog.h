// SPDX-FileCopyrightText: 2026 The Varrowby developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// What an update of an Oscam file would change, shown before anything is written.

#include <QDialog>
#include <QString>

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace varrowby {

// One way the update can go: its counts and the lines it adds, changes and removes.
struct UpdateOutcome {
  QString counts;   // one line: "добавлено: 2, изменено: 1, …"
  QString changes;  // "- old" and "+ new" lines, in file order
};

// What the preview shows: the file, the format the lines were read in, and the update
// with and without removing the channels that are not on the page.
struct UpdatePreview {
  QString file;
  QString format;  // "oscam.srvid" or "oscam.srvid2"
  UpdateOutcome kept, pruned;
};

// The preview dialog: the counts, the changed lines, a choice to remove the channels that
// are not on the page, and "Обновить" / "Отмена". The keyboard reaches every part; a screen
// reader hears the counts with the focused button.
class UpdateDialog : public QDialog {
  Q_OBJECT

 public:
  UpdateDialog(QWidget* parent, UpdatePreview preview);

  // Returns whether the channels not on the page are to be removed.
  bool prune() const;

 private:
  void show_outcome();

  UpdatePreview preview_;
  QLabel* counts_;
  QPlainTextEdit* changes_;
  QCheckBox* prune_;
  QPushButton* update_;
};

}  // namespace varrowby
