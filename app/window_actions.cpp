// SPDX-FileCopyrightText: 2026 The Varrowby developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/window_actions.h"

#include <QAction>
#include <QKeySequence>
#include <QList>
#include <QWidget>

#include "app/output_area.h"

namespace varrowby {
namespace {

QAction* action(QWidget* window, const char* name, const QList<QKeySequence>& keys) {
  auto* made = new QAction(window);
  made->setObjectName(QString::fromLatin1(name));
  made->setShortcuts(keys);
  made->setShortcutContext(Qt::WindowShortcut);
  window->addAction(made);
  return made;
}

}  // namespace

WindowActions make_actions(QWidget* window) {
  return {
      action(window, "browse_html", {QKeySequence(Qt::CTRL | Qt::Key_O)}),
      // Enter first, so that the tooltip says Ctrl+Enter as the README does.
      action(window, "generate",
             {QKeySequence(Qt::CTRL | Qt::Key_Enter), QKeySequence(Qt::CTRL | Qt::Key_Return)}),
      action(window, "save_to_file", {QKeySequence(Qt::CTRL | Qt::Key_S)}),
      action(window, "update_file", {QKeySequence(Qt::CTRL | Qt::Key_U)}),
      action(window, "undo", undo_keys()),
      action(window, "redo", redo_keys()),
  };
}

QString key_tip(const QAction* action) {
  return action->shortcut().toString(QKeySequence::NativeText);
}

}  // namespace varrowby
