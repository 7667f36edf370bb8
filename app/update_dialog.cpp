// SPDX-FileCopyrightText: 2026 The Varrowby developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/update_dialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <utility>

#include "app/output_area.h"

namespace varrowby {

UpdateDialog::UpdateDialog(QWidget* parent, UpdatePreview preview)
    : QDialog(parent), preview_(std::move(preview)) {
  setObjectName(QStringLiteral("update_dialog"));
  setWindowTitle(QStringLiteral("Обновить файл"));
  auto* layout = new QVBoxLayout(this);
  auto* what = new QLabel(QStringLiteral("Файл %1; строки прочитаны в формате %2.")
                              .arg(preview_.file, preview_.format));
  what->setTextFormat(Qt::PlainText);
  what->setWordWrap(true);
  layout->addWidget(what);
  counts_ = new QLabel;
  counts_->setObjectName(QStringLiteral("update_counts"));
  counts_->setTextFormat(Qt::PlainText);
  counts_->setWordWrap(true);
  layout->addWidget(counts_);
  changes_ = new QPlainTextEdit;
  changes_->setObjectName(QStringLiteral("update_changes"));
  changes_->setReadOnly(true);
  changes_->setLineWrapMode(QPlainTextEdit::NoWrap);
  changes_->setFont(output_font());
  changes_->setTabChangesFocus(true);
  changes_->setAccessibleName(QStringLiteral("Изменения"));
  layout->addWidget(changes_, 1);
  prune_ = new QCheckBox(QStringLiteral("&Удалить каналы, которых нет на странице"));
  prune_->setObjectName(QStringLiteral("update_prune"));
  layout->addWidget(prune_);
  auto* buttons = new QDialogButtonBox;
  update_ = buttons->addButton(QStringLiteral("Обновить"), QDialogButtonBox::AcceptRole);
  update_->setObjectName(QStringLiteral("update_accept"));
  buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole)
      ->setObjectName(QStringLiteral("update_cancel"));
  update_->setDefault(true);
  layout->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(prune_, &QCheckBox::toggled, this, &UpdateDialog::show_outcome);
  show_outcome();
  resize(720, 480);
  // Return updates, Escape cancels; the counts come with the button that has the focus.
  update_->setFocus();
}

bool UpdateDialog::prune() const { return prune_->isChecked(); }

void UpdateDialog::show_outcome() {
  const UpdateOutcome& outcome = prune() ? preview_.pruned : preview_.kept;
  counts_->setText(outcome.counts);
  changes_->setPlainText(outcome.changes.isEmpty() ? QStringLiteral("(ничего не меняется)")
                                                   : outcome.changes);
  update_->setAccessibleDescription(outcome.counts);
  prune_->setAccessibleDescription(outcome.counts);
}

}  // namespace varrowby
