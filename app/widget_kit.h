// SPDX-FileCopyrightText: 2026 The Varrowby developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// The small pieces the window is built of: padded cells, entries measured in characters,
// labels with their buddies, buttons, and the scrolling area of the blocks above the text.

#include <QLineEdit>
#include <QScrollArea>
#include <QSize>
#include <QString>
#include <Qt>

class QGridLayout;
class QLabel;
class QPushButton;
class QResizeEvent;
class QWidget;

namespace varrowby {

// Returns `widget` inside a container that leaves the given margins around it, the way
// padding around a grid cell or a stacked block looks.
QWidget* padded(QWidget* widget, int left, int top, int right, int bottom,
                Qt::Alignment alignment = Qt::Alignment());

// Returns a grid on `owner` without margins or spacing.
QGridLayout* tight_grid(QWidget* owner);

// Makes a one-line entry `chars` characters wide, its frame and text margins on top.
QLineEdit* entry(int chars, const QString& text = QString());

// A one-line entry `chars` characters wide where the window has room, narrowing to a
// quarter of that where it has not.
class ShrinkingEntry : public QLineEdit {
 public:
  explicit ShrinkingEntry(int chars);
  QSize sizeHint() const override;
};

// Makes a label whose mnemonic moves the focus to `buddy`.
QLabel* label(const QString& text, QWidget* buddy);

// Makes a push button, `chars` characters wide when given.
QPushButton* button(const QString& text, int chars = 0);

// The blocks above the output area, at their natural size while the window holds them
// and scrolling when it is narrower or lower.
class BlocksArea : public QScrollArea {
 public:
  explicit BlocksArea(QWidget* blocks);

  // The blocks' natural size at the present width (rows of slots wrap where the window is
  // narrow), and room for the horizontal scroll bar while it shows.
  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  bool needs_horizontal_bar() const;
  int blocks_height() const;
  mutable bool hint_has_bar_ = false;  // whether the last size hint made room for the bar
  mutable int hint_width_ = -1;        // the width the last size hint was made for
};

}  // namespace varrowby
