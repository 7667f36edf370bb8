// SPDX-FileCopyrightText: 2026 The Varrowby developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/output_area.h"

#include <QAbstractUndoItem>
#include <QFontDatabase>
#include <QFontInfo>
#include <QKeyEvent>
#include <QKeySequence>
#include <QPointer>
#include <QTextCursor>
#include <QTextDocument>

namespace varrowby {
namespace {

// A step of the history beside each Generate's replacement of the text: Undo and Redo of
// that replacement leave the cursor at the start, as the Generate itself does, where the
// document would leave it at the end of the text.
class BackToStart : public QAbstractUndoItem {
 public:
  explicit BackToStart(OutputArea* area) : area_(area) {}
  void undo() override { move(); }
  void redo() override { move(); }

 private:
  void move() {
    // After the document has placed the cursor where the change ended.
    QMetaObject::invokeMethod(
        area_,
        [area = area_] {
          if (area) area->moveCursor(QTextCursor::Start);
        },
        Qt::QueuedConnection);
  }
  QPointer<OutputArea> area_;
};

}  // namespace

QFont output_font() {
  QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
#ifdef Q_OS_WIN
  // Qt's fixed font on Windows is Courier New alone: without it (as under Wine) any
  // proportional font could stand in.
  font.setFamilies({QStringLiteral("Consolas"), QStringLiteral("Courier New")});
#endif
  font.setStyleHint(QFont::Monospace);
  font.setFixedPitch(true);
  if (!QFontInfo(font).fixedPitch()) {
    // None of the families asked for is there, and the hint found no stand-in (Wine has
    // neither Consolas nor Courier New): take the first fixed-pitch family that scales.
    const QStringList families = QFontDatabase::families(QFontDatabase::Latin);
    for (const QString& family : families) {
      if (QFontDatabase::isFixedPitch(family) && QFontDatabase::isSmoothlyScalable(family) &&
          !QFontDatabase::isPrivateFamily(family)) {
        font.setFamilies({family});
        break;
      }
    }
  }
  return font;
}

QList<QKeySequence> undo_keys() { return QKeySequence::keyBindings(QKeySequence::Undo); }

QList<QKeySequence> redo_keys() {
  QList<QKeySequence> keys = QKeySequence::keyBindings(QKeySequence::Redo);
  if (!keys.contains(QKeySequence(Qt::CTRL | Qt::Key_Y)))
    keys << QKeySequence(Qt::CTRL | Qt::Key_Y);
  return keys;
}

bool is_redo(const QKeyEvent* key) {
  return redo_keys().contains(QKeySequence(key->keyCombination()));
}

OutputArea::OutputArea(QWidget* parent, qsizetype history_chars)
    : QPlainTextEdit(parent), history_chars_(history_chars) {
  setObjectName(QStringLiteral("output"));
  setAccessibleName(QStringLiteral("Output"));
  setLineWrapMode(QPlainTextEdit::NoWrap);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // Lines of srvid fields align in a fixed-width font; Tab moves on, as the lines hold none.
  setFont(output_font());
  setTabChangesFocus(true);
  setMinimumHeight(4 * fontMetrics().lineSpacing());
  connect(document(), &QTextDocument::contentsChanged, this, [this] {
    // What the reader heard of the last Generate holds until the text changes.
    if (!showing_ && !accessibleDescription().isEmpty()) setAccessibleDescription(QString());
  });
}

void OutputArea::show_lines(const QString& lines, qsizetype count) {
  if (kept_ + lines.size() > history_chars_) forget_history();
  kept_ += lines.size();
  showing_ = true;
  QTextCursor cursor(document());
  cursor.beginEditBlock();
  cursor.select(QTextCursor::Document);
  cursor.insertText(lines);
  document()->appendUndoItem(new BackToStart(this));
  cursor.endEditBlock();
  showing_ = false;
  moveCursor(QTextCursor::Start);
  setAccessibleDescription(QStringLiteral("строк: %1").arg(count));
}

void OutputArea::forget_history() {
  // The document keeps every text ever put in while it has a history; a new content gives
  // all of it back.
  showing_ = true;
  const QString present = document()->toRawText();
  document()->setPlainText(present);
  showing_ = false;
  kept_ = present.size();
}

// The document parts its blocks by U+2029, and a U+2029 that is typed, pasted or comes in
// a symbol's text cannot stay a character: the document makes it the end of a block too
// (QTextCursor::insertText), and the area shows a new line there. So every U+2029 is a
// line break here, as the user sees it. A U+2028 stays a character of its line (the area
// shows it as a break within the line) and is saved as its own bytes, as the converter
// writes it.
QString OutputArea::text() const {
  QString text = document()->toRawText();
  text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
  return text;
}

// The platform's Redo keys are the area's own; Ctrl+Y is added on every platform.
bool OutputArea::event(QEvent* event) {
  if (event->type() == QEvent::ShortcutOverride && is_redo(static_cast<QKeyEvent*>(event))) {
    event->accept();
    return true;
  }
  return QPlainTextEdit::event(event);
}

void OutputArea::keyPressEvent(QKeyEvent* event) {
  if (!isReadOnly() && is_redo(event)) {
    redo();
    event->accept();
    return;
  }
  QPlainTextEdit::keyPressEvent(event);
}

}  // namespace varrowby
