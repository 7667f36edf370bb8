// SPDX-FileCopyrightText: 2026 The Varrowby developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/widget_kit.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollBar>
#include <QStyle>

namespace varrowby {
namespace {

int char_width(const QWidget* widget) {
  return widget->fontMetrics().horizontalAdvance(QLatin1Char('0'));
}

// Returns the width of `chars` characters in `line`, with its frame and text margins.
int entry_width(const QLineEdit* line, int chars) {
  const int frame = line->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, line);
  return chars * char_width(line) + 2 * frame + 4;
}

}  // namespace

QWidget* padded(QWidget* widget, int left, int top, int right, int bottom,
                Qt::Alignment alignment) {
  auto* box = new QWidget;
  auto* layout = new QHBoxLayout(box);
  layout->setContentsMargins(left, top, right, bottom);
  layout->setSpacing(0);
  layout->addWidget(widget, 0, alignment);
  return box;
}

QGridLayout* tight_grid(QWidget* owner) {
  auto* grid = new QGridLayout(owner);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setSpacing(0);
  return grid;
}

QLineEdit* entry(int chars, const QString& text) {
  auto* line = new QLineEdit(text);
  line->setFixedWidth(entry_width(line, chars));
  return line;
}

ShrinkingEntry::ShrinkingEntry(int chars) {
  setMaximumWidth(entry_width(this, chars));
  setMinimumWidth(entry_width(this, chars / 4));
}

QSize ShrinkingEntry::sizeHint() const { return {maximumWidth(), QLineEdit::sizeHint().height()}; }

QLabel* label(const QString& text, QWidget* buddy) {
  auto* made = new QLabel(text);
  made->setBuddy(buddy);
  return made;
}

QPushButton* button(const QString& text, int chars) {
  auto* push = new QPushButton(text);
  if (chars > 0) push->setFixedWidth(chars * char_width(push) + 12);
  return push;
}

BlocksArea::BlocksArea(QWidget* blocks) {
  setWidget(blocks);
  setWidgetResizable(true);
  setFrameShape(QFrame::NoFrame);
  setFocusPolicy(Qt::NoFocus);  // the path entry keeps the first focus
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
}

QSize BlocksArea::sizeHint() const {
  QSize size = widget()->sizeHint();
  hint_width_ = width();
  size.setHeight(blocks_height());
  hint_has_bar_ = needs_horizontal_bar();
  if (hint_has_bar_) size.rheight() += horizontalScrollBar()->sizeHint().height();
  return size;
}

void BlocksArea::resizeEvent(QResizeEvent* event) {
  QScrollArea::resizeEvent(event);
  if (needs_horizontal_bar() != hint_has_bar_ || width() != hint_width_) updateGeometry();
}

bool BlocksArea::needs_horizontal_bar() const {
  return width() < widget()->minimumSizeHint().width();
}

int BlocksArea::blocks_height() const {
  const int w = qMax(width(), widget()->minimumSizeHint().width());
  return widget()->hasHeightForWidth() ? widget()->heightForWidth(w)
                                       : widget()->sizeHint().height();
}

}  // namespace varrowby
