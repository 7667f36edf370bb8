// SPDX-FileCopyrightText: 2026 The Varrowby developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/window_layout.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStringList>
#include <QVBoxLayout>
#include <QWidget>
#include <string_view>

#include "app/output_area.h"
#include "app/reflow_layout.h"
#include "app/slot_menu.h"
#include "app/widget_kit.h"

namespace varrowby {
namespace {

QStringList slot_choices() {
  QStringList choices;
  for (std::string_view field : format_fields) {
    choices << QString::fromUtf8(field.data(), static_cast<qsizetype>(field.size()));
  }
  return choices;
}

template <class W>
W* named(W* widget, const QString& name) {
  widget->setObjectName(name);
  return widget;
}

QWidget* path_block(WindowWidgets& ui) {
  // The page path with Browse, and the CAID.
  auto* block = new QWidget;
  auto* grid = tight_grid(block);
  ui.html_path_var = named(new ShrinkingEntry(80), QStringLiteral("html_path_var"));
  ui.browse_button = named(button(QStringLiteral("&Browse")), QStringLiteral("browse_button"));
  grid->addWidget(padded(label(QStringLiteral("&HTML (Lyngsat):"), ui.html_path_var), 5, 0, 5, 0),
                  0, 0, Qt::AlignCenter);
  grid->addWidget(padded(ui.html_path_var, 5, 0, 5, 0), 0, 1, Qt::AlignCenter);
  grid->addWidget(padded(ui.browse_button, 5, 0, 5, 0), 0, 2, Qt::AlignCenter);
  ui.caid_var = named(entry(15, QStringLiteral("0B00")), QStringLiteral("caid_var"));
  grid->addWidget(label(QStringLiteral("&CAID:"), ui.caid_var), 1, 0, Qt::AlignCenter);
  grid->addWidget(ui.caid_var, 1, 1, Qt::AlignLeft | Qt::AlignVCenter);
  ui.html_path_var->setAccessibleName(QStringLiteral("HTML (Lyngsat)"));
  ui.caid_var->setAccessibleName(QStringLiteral("CAID"));
  return block;
}

QWidget* symbol_block(WindowWidgets& ui) {
  // symbol1 to symbol4 in the first row, symbol5 to symbol8 below; two or one to a row
  // where the window is narrow.
  auto* block = new QWidget;
  auto* rows = new ReflowLayout(block, {4, 2, 1});
  for (int i = 0; i < static_cast<int>(kSymbolCount); ++i) {
    QLineEdit* symbol = ui.symbol_vars[static_cast<std::size_t>(i)] =
        named(entry(15), QStringLiteral("symbol_var%1").arg(i + 1));
    symbol->setAccessibleName(QStringLiteral("symbol%1").arg(i + 1));
    // The digit is the mnemonic: Alt+1 to Alt+8 reach the symbol entries.
    auto* symbol_label = label(QStringLiteral("symbol&%1:").arg(i + 1), symbol);
    auto* pair = new QWidget;
    auto* line = new QHBoxLayout(pair);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(0);
    line->addWidget(padded(symbol_label, 5, 3, 5, 3), 0, Qt::AlignCenter);
    line->addWidget(padded(symbol, 5, 0, 5, 0), 0, Qt::AlignCenter);
    rows->addWidget(pair);
  }
  return block;
}

QWidget* format_block(WindowWidgets& ui) {
  // The slot menus in two rows of eight (four or eight rows where the window is narrow),
  // each starting empty.
  auto* block = new QWidget;
  auto* layout = new QVBoxLayout(block);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  install_slot_accessibility();
  // The heading, and beside it the named layouts, which set every slot at once. They stand
  // in the block itself, beside the slots they label (a heading names its group there).
  auto* heading_line = new QHBoxLayout;
  heading_line->setSpacing(0);
  heading_line->addStretch();
  auto* heading = new QLabel(QStringLiteral("Формат строки (%1 полей)").arg(kSlotCount));
  heading_line->addWidget(heading, 0, Qt::AlignVCenter);
  QStringList layout_names;
  for (const NamedLayout& named_layout : kNamedLayouts) {
    layout_names << (named_layout.name.empty()
                         ? kEmptyLayoutName
                         : QString::fromUtf8(named_layout.name.data(),
                                             static_cast<qsizetype>(named_layout.name.size())));
  }
  ui.layout_menu =
      named(new SlotMenu(QStringLiteral("Шаблон"), layout_names), QStringLiteral("layout_menu"));
  ui.layout_menu->setPlaceholderText(kOwnLayoutName);
  ui.layout_menu->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  heading_line->addWidget(padded(label(QStringLiteral("&Шаблон:"), ui.layout_menu), 20, 0, 5, 0), 0,
                          Qt::AlignVCenter);
  heading_line->addWidget(ui.layout_menu, 0, Qt::AlignVCenter);
  heading_line->addStretch();
  layout->addLayout(heading_line);
  auto* slots_widget = new SlotGroup;
  heading->setBuddy(slots_widget);  // names the group for screen readers
  auto* grid = new ReflowLayout(slots_widget, {8, 4, 2});
  const QStringList choices = slot_choices();
  for (int i = 0; i < static_cast<int>(kSlotCount); ++i) {
    auto* menu = named(new SlotMenu(QStringLiteral("Slot %1").arg(i + 1), choices),
                       QStringLiteral("format_var%1").arg(i + 1));
    menu->setMinimumContentsLength(10);
    menu->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    menu->setMaxVisibleItems(static_cast<int>(choices.size()));
    ui.format_vars[static_cast<std::size_t>(i)] = menu;
    grid->addWidget(padded(menu, 4, 4, 4, 4));
  }
  layout->addWidget(slots_widget);
  return block;
}

QWidget* button_block(WindowWidgets& ui) {
  auto* block = new QWidget;
  auto* row = new ReflowLayout(block, {3, 1});  // one above the other where narrow
  ui.generate_button = named(button(QStringLiteral("Создать &oscam.kelvarn"), 30),
                             QStringLiteral("generate_button"));
  ui.save_button =
      named(button(QStringLiteral("💾 Сохранить файл"), 30), QStringLiteral("save_button"));
  row->addWidget(padded(ui.generate_button, 40, 0, 40, 0));
  ui.update_button =
      named(button(QStringLiteral("🔄 Обновить файл"), 30), QStringLiteral("update_button"));
  row->addWidget(padded(ui.save_button, 40, 0, 40, 0));
  row->addWidget(padded(ui.update_button, 40, 0, 40, 0));
  return block;
}

}  // namespace

WindowWidgets lay_out_window(QWidget* window) {
  WindowWidgets ui{};
  // The four blocks above the output area scroll together when the window is too small.
  auto* blocks = new QWidget;
  auto* stack = new QVBoxLayout(blocks);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(0);
  // The blocks whose rows wrap centre themselves in the whole width.
  stack->addWidget(padded(path_block(ui), 0, 10, 0, 10), 0, Qt::AlignHCenter);
  stack->addWidget(padded(symbol_block(ui), 0, 10, 0, 10));
  stack->addWidget(padded(format_block(ui), 0, 15, 0, 15));
  stack->addWidget(padded(button_block(ui), 0, 15, 0, 15));
  auto* window_stack = new QVBoxLayout(window);
  window_stack->setContentsMargins(0, 0, 0, 0);
  window_stack->setSpacing(0);
  window_stack->addWidget(new BlocksArea(blocks));
  ui.output = new OutputArea;
  // The area fills the rest and grows with the window.
  window_stack->addWidget(padded(ui.output, 10, 10, 10, 10), 1);
  // One line under it says what the last action made; it never takes the focus.
  ui.status_line = named(new QLabel, QStringLiteral("status_line"));
  ui.status_line->setTextFormat(Qt::PlainText);
  ui.status_line->setFocusPolicy(Qt::NoFocus);
  ui.status_line->setTextInteractionFlags(Qt::NoTextInteraction);
  // A long note is cut at the window's edge rather than widening the window.
  ui.status_line->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  ui.status_line->setMinimumHeight(ui.status_line->fontMetrics().height());
  window_stack->addWidget(padded(ui.status_line, 10, 0, 10, 4));
  return ui;
}

}  // namespace varrowby
