// SPDX-FileCopyrightText: 2026 The Varrowby developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QFont>
#include <QPlainTextEdit>
#include <QString>

class QEvent;
class QKeyEvent;

namespace varrowby {

// Returns the font of the output area: a fixed-pitch one, so that the fields of the lines
// stand under each other and "||" reads as two bars. On Windows Consolas, else Courier New;
// elsewhere the desktop's fixed font; with the monospace hint wherever the family is missing.
QFont output_font();

// The output area: Qt's plain text edit, a text block for each line, in a fixed-pitch font.
//
// It has one history of Undo and Redo in which Generate's replacement of the whole text is
// one step among the typing, both ways, and takes Ctrl+Y for Redo on every platform.
class OutputArea : public QPlainTextEdit {
  Q_OBJECT

 public:
  // What the history keeps of earlier texts, in characters: about the largest result the
  // area shows. A Generate that would keep more first forgets the history before it; Undo
  // still takes that Generate back.
  static constexpr qsizetype kHistoryChars = qsizetype{64} << 20;

  // `history_chars` bounds what the history keeps of earlier texts (see kHistoryChars).
  explicit OutputArea(QWidget* parent = nullptr, qsizetype history_chars = kHistoryChars);

  // Replaces the whole text with `lines` (`count` lines, each ending in '\n') as one step
  // of the history, puts the cursor at the start, and lets a screen reader hear "строк: N"
  // with the area until the next change.
  void show_lines(const QString& lines, qsizetype count);

  // Returns the text as the user sees it and Save writes it: every line ends in '\n' but
  // the last, and no-break spaces and U+2028 stay (QPlainTextEdit::toPlainText makes them
  // a space and a line break).
  QString text() const;

 protected:
  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  // Starts the history afresh with the present text, giving back what it kept.
  void forget_history();

  const qsizetype history_chars_;
  qsizetype kept_ = 0;    // characters of the texts Generate put in since the history began
  bool showing_ = false;  // the text changes by show_lines, not by an edit
};

// Returns the keys of Undo: the platform's.
QList<QKeySequence> undo_keys();
// Returns the keys of Redo: the platform's, and Ctrl+Y everywhere.
QList<QKeySequence> redo_keys();
// Returns true when `key` is one of redo_keys().
bool is_redo(const QKeyEvent* key);

}  // namespace varrowby
