// SPDX-FileCopyrightText: 2026 The Varrowby developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QComboBox>
#include <QString>
#include <QStringList>
#include <QWidget>

namespace varrowby {

// A menu of the line layout: one slot, or the named layouts. A screen reader hears its
// name ("Slot 3") and its choice as its value ("SrvID", "empty" for the empty choice, the
// placeholder text while nothing is chosen); on Linux, whose readers do not speak a combo
// box's value, the name holds both ("Slot 3, SrvID"). Every entry of its list has a name.
class SlotMenu : public QComboBox {
  Q_OBJECT

 public:
  // Makes the menu named `name`, offering `choices`, the last of which is chosen.
  SlotMenu(const QString& name, const QStringList& choices);

  const QString& name() const { return name_; }
  // Returns the current choice as a screen reader says it.
  QString spoken_choice() const;

 protected:
  void focusInEvent(QFocusEvent* event) override;

 private:
  // Selects the current choice in the list.
  void select_choice();

  QString name_;
  bool selection_stale_ = false;  // the list's selection is not yet the choice
};

// The group of the 16 slot menus, which its heading labels.
class SlotGroup : public QWidget {
  Q_OBJECT
};

// Lets screen readers meet SlotMenu and SlotGroup as described above; once per process.
void install_slot_accessibility();

}  // namespace varrowby
