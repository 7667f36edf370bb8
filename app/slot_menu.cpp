// SPDX-FileCopyrightText: 2026 The Varrowby developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/slot_menu.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QItemSelectionModel>

#include "app/accessible_factory.h"

namespace varrowby {
namespace {

QString empty_choice_name() { return QStringLiteral("empty"); }

// Where screen readers speak a combo box's name but not its value: the Linux accessibility
// bus passes no value of a combo box on. Windows' UI Automation reads the value, and would
// say the choice twice if the name held it too.
#if defined(Q_OS_WIN) || defined(Q_OS_MACOS)
constexpr bool kNameHasChoice = false;
#else
constexpr bool kNameHasChoice = true;
#endif

// Qt's own combo box on Linux names itself by its current text, so that a set slot lost
// its position and an empty one had no value: this one says both, as its name and value
// above. Its only child is the list of choices, as in Qt's.
class SlotMenuAccessible : public QAccessibleWidget {
 public:
  explicit SlotMenuAccessible(SlotMenu* menu) : QAccessibleWidget(menu, QAccessible::ComboBox) {}

  QString text(QAccessible::Text kind) const override {
    switch (kind) {
      case QAccessible::Name:
        return kNameHasChoice
                   ? QStringLiteral("%1, %2").arg(menu()->name(), menu()->spoken_choice())
                   : menu()->name();
      case QAccessible::Value:
        return menu()->spoken_choice();
      default:
        return QAccessibleWidget::text(kind);
    }
  }

  int childCount() const override { return 1; }
  QAccessibleInterface* child(int index) const override {
    return index == 0 ? QAccessible::queryAccessibleInterface(menu()->view()) : nullptr;
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    return child && child->object() == menu()->view() ? 0 : -1;
  }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }

  QAccessible::State state() const override {
    QAccessible::State state = QAccessibleWidget::state();
    state.expandable = true;
    state.expanded = menu()->view()->isVisible();
    return state;
  }

  // Opening the list, and the widget's own actions (taking the focus).
  QStringList actionNames() const override {
    return QStringList{showMenuAction(), pressAction()} + QAccessibleWidget::actionNames();
  }
  void doAction(const QString& action) override {
    if (action != showMenuAction() && action != pressAction()) {
      QAccessibleWidget::doAction(action);
    } else if (menu()->view()->isVisible()) {
      menu()->hidePopup();
    } else {
      menu()->showPopup();
    }
  }
  QStringList keyBindingsForAction(const QString&) const override { return {}; }

 private:
  SlotMenu* menu() const { return static_cast<SlotMenu*>(widget()); }
};

QAccessibleInterface* slot_accessible(const QString& class_name, QObject* object) {
  if (class_name == QLatin1String(SlotMenu::staticMetaObject.className()))
    return new SlotMenuAccessible(static_cast<SlotMenu*>(object));
  if (class_name == QLatin1String(SlotGroup::staticMetaObject.className()))
    return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Grouping);
  return nullptr;
}

}  // namespace

SlotMenu::SlotMenu(const QString& name, const QStringList& choices) : name_(name) {
  addItems(choices);
  if (itemText(count() - 1).isEmpty())
    setItemData(count() - 1, empty_choice_name(), Qt::AccessibleTextRole);
  // The list's selection follows the choice even while the list is closed: screen readers
  // on Linux read a closed menu's value from it. A menu changed while another widget has
  // the focus (the layout menu sets the slots, a slot sets the layout menu) follows when it
  // gets the focus: a selection that moves elsewhere takes a reader's focus with it.
  connect(this, &QComboBox::currentIndexChanged, this, [this] {
    if (hasFocus() || view()->isVisible()) {
      select_choice();
    } else {
      selection_stale_ = true;
    }
  });
  // Qt tells readers of the new value; where the name holds the choice, of the new name
  // too, which readers say again for the focused widget.
  if (kNameHasChoice) {
    connect(this, &QComboBox::currentIndexChanged, this, [this] {
      QAccessibleEvent renamed(this, QAccessible::NameChanged);
      QAccessible::updateAccessibility(&renamed);
    });
  }
  setCurrentIndex(count() - 1);
  select_choice();
}

void SlotMenu::select_choice() {
  selection_stale_ = false;
  view()->selectionModel()->setCurrentIndex(model()->index(currentIndex(), modelColumn()),
                                            QItemSelectionModel::ClearAndSelect);
}

void SlotMenu::focusInEvent(QFocusEvent* event) {
  if (selection_stale_) select_choice();
  QComboBox::focusInEvent(event);
}

QString SlotMenu::spoken_choice() const {
  if (currentIndex() < 0) return placeholderText();
  return currentText().isEmpty() ? empty_choice_name() : currentText();
}

void install_slot_accessibility() { install_factory_once<slot_accessible>(); }

}  // namespace varrowby
