// SPDX-FileCopyrightText: 2026 The Varrowby developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QElapsedTimer>
#include <QFont>
#include <QPlainTextEdit>
#include <QPoint>
#include <QString>

class QEvent;
class QKeyEvent;
class QMouseEvent;
class QResizeEvent;

namespace varrowby {

// Returns the font of the output area: a fixed-pitch one, so that the fields of the lines
// stand under each other and "||" reads as two bars. On Windows Consolas, else Courier New;
// elsewhere the desktop's fixed font; with the monospace hint wherever the family is missing.
QFont output_font();

// The output area: an editable text of lines in a fixed-pitch font, with one history of
// Undo and Redo in which Generate's replacement of the whole text is one step among the
// typing, both ways.
//
// Generate's lines go in 32 to a text block, the lines of a block parted by line
// separators (U+2028): a block costs the document far more than a character, and a result
// of 150,000 lines would otherwise take seconds to show, undo and redo. The user sees
// lines all the same: text() and Save give each of them its line break, the scroll bar
// counts every line before it is laid out, and the keys and the triple click that act on a
// text block act on the line.
class OutputArea : public QPlainTextEdit {
  Q_OBJECT

 public:
  // What the history keeps of earlier texts, in characters: about the largest result the
  // area shows. A Generate that would keep more first forgets the history before it; Undo
  // still takes that Generate back.
  static constexpr qsizetype kHistoryChars = qsizetype{64} << 20;
  // Generate's lines to a text block.
  static constexpr qsizetype kLinesPerBlock = 32;

  // `history_chars` bounds what the history keeps of earlier texts (see kHistoryChars).
  explicit OutputArea(QWidget* parent = nullptr, qsizetype history_chars = kHistoryChars);

  // Replaces the whole text with `lines` (`count` lines, each ending in '\n') as one step
  // of the history, puts the cursor at the start, and lets a screen reader hear "строк: N"
  // with the area until the next change.
  void show_lines(QString lines, qsizetype count);

  // Returns the text as the user sees it and Save writes it: no-break spaces stay
  // (QPlainTextEdit::toPlainText makes them spaces), and every line ends in '\n' but the
  // last.
  QString text() const;

 protected:
  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  bool act_on_line(const QKeyEvent* event);
  int word_stop(int position, bool forward) const;
  // Starts the history afresh with the present text, giving back what it kept.
  void forget_history();

  const qsizetype history_chars_;
  qsizetype kept_ = 0;    // characters of the texts Generate put in since the history began
  bool showing_ = false;  // the text changes by show_lines, not by an edit
  QElapsedTimer since_double_click_;  // a press soon after, in the same place, is a triple click
  QPoint double_click_at_;
};

// Returns the keys of Undo: the platform's.
QList<QKeySequence> undo_keys();
// Returns the keys of Redo: the platform's, and Ctrl+Y everywhere.
QList<QKeySequence> redo_keys();
// Returns true when `key` is one of redo_keys().
bool is_redo(const QKeyEvent* key);

// Returns `text` of a text document with every block and line separator a line break, as
// the user sees the lines and Save writes them.
QString with_line_breaks(QString text);

}  // namespace varrowby
