// SPDX-FileCopyrightText: 2026 The Varrowby developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/output_area.h"

#include <QAbstractUndoItem>
#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMouseEvent>
#include <QPlainTextDocumentLayout>
#include <QPointer>
#include <QResizeEvent>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <utility>

#include "app/output_accessible.h"

namespace varrowby {
namespace {

// The area's layout, which counts the lines of a block before laying it out. Qt's counts
// one line for every block it has not laid out yet, also each time the width changes, so
// that a document of blocks of many lines would show a scroll bar that grows as the user
// scrolls. Each block keeps its count of lines as its user state.
class LinesLayout : public QPlainTextDocumentLayout {
 public:
  using QPlainTextDocumentLayout::QPlainTextDocumentLayout;

  // Gives every block that is not laid out its count of lines again, after Qt has
  // counted one for each.
  void recount() {
    bool counted = false;
    for (QTextBlock block = document()->firstBlock(); block.isValid(); block = block.next())
      counted |= set_count(block, block.userState());
    if (counted) Q_EMIT documentSizeChanged(documentSize());
  }

 protected:
  void documentChanged(int from, int removed, int added) override {
    QPlainTextDocumentLayout::documentChanged(from, removed, added);
    QTextDocument* doc = document();
    const QTextBlock last = doc->findBlock(from + added);
    bool counted = false;
    for (QTextBlock block = doc->findBlock(from); block.isValid(); block = block.next()) {
      const int lines = 1 + static_cast<int>(block.text().count(QChar::LineSeparator));
      block.setUserState(lines);
      counted |= set_count(block, lines);
      if (block == last) break;
    }
    if (counted) Q_EMIT documentSizeChanged(documentSize());
  }

 private:
  // Sets the count of lines of `block` when it is not laid out; returns whether it changed.
  static bool set_count(QTextBlock block, int lines) {
    if (lines <= 1 || !block.isVisible() || block.layout()->lineCount() != 0 ||
        block.lineCount() == lines)
      return false;
    block.setLineCount(lines);
    return true;
  }
};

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

// Returns `lines` with each line break a line separator but every kLinesPerBlock-th and
// the last; in place when `lines` is not shared.
QString grouped(QString lines) {
  qsizetype seen = 0;
  QChar* const begin = lines.data();
  QChar* const end = begin + lines.size();
  for (QChar* c = begin; c != end; ++c) {
    if (*c == u'\n' && ++seen % OutputArea::kLinesPerBlock != 0 && c + 1 != end)
      *c = QChar::LineSeparator;
  }
  return lines;
}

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

QString with_line_breaks(QString text) {
  text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
  text.replace(QChar::LineSeparator, QLatin1Char('\n'));
  return text;
}

OutputArea::OutputArea(QWidget* parent, qsizetype history_chars)
    : QPlainTextEdit(parent), history_chars_(history_chars) {
  auto* doc = new QTextDocument(this);
  doc->setDocumentLayout(new LinesLayout(doc));
  setDocument(doc);
  setObjectName(QStringLiteral("output"));
  setAccessibleName(QStringLiteral("Output"));
  setLineWrapMode(QPlainTextEdit::NoWrap);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // Lines of srvid fields align in a fixed-width font; Tab moves on, as the lines hold none.
  setFont(output_font());
  setTabChangesFocus(true);
  setMinimumHeight(4 * fontMetrics().lineSpacing());
  install_output_accessibility();
  connect(doc, &QTextDocument::contentsChanged, this, [this] {
    // What the reader heard of the last Generate holds until the text changes.
    if (!showing_ && !accessibleDescription().isEmpty()) setAccessibleDescription(QString());
  });
}

void OutputArea::show_lines(QString lines, qsizetype count) {
  const QString text = grouped(std::move(lines));
  if (kept_ + text.size() > history_chars_) forget_history();
  kept_ += text.size();
  showing_ = true;
  QTextCursor cursor(document());
  cursor.beginEditBlock();
  cursor.select(QTextCursor::Document);
  cursor.insertText(text);
  document()->appendUndoItem(new BackToStart(this));
  cursor.endEditBlock();
  showing_ = false;
  moveCursor(QTextCursor::Start);
  setAccessibleDescription(QStringLiteral("строк: %1").arg(count));
}

void OutputArea::forget_history() {
  // The document keeps every text ever put in while it has a history; a new content gives
  // all of it back. The raw text keeps the blocks as they are.
  showing_ = true;
  const QString present = document()->toRawText();
  document()->setPlainText(present);
  showing_ = false;
  kept_ = present.size();
}

QString OutputArea::text() const { return with_line_breaks(document()->toRawText()); }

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
  if (act_on_line(event)) {
    event->accept();
    return;
  }
  QPlainTextEdit::keyPressEvent(event);
}

// The keys that act on a text block, and the moves by words, which stop at the end of a
// block, act on the lines that share a block as on lines of their own blocks: returns
// whether `event` was one of them.
bool OutputArea::act_on_line(const QKeyEvent* event) {
  QTextCursor cursor = textCursor();
  const bool editable = !isReadOnly();
  if (editable && event->matches(QKeySequence::DeleteEndOfLine)) {
    if (!cursor.hasSelection())
      cursor.movePosition(QTextCursor::EndOfLine, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    setTextCursor(cursor);
    return true;
  }
  struct WordKey {
    QKeySequence::StandardKey key;
    bool forward, select, remove;
  };
  static constexpr WordKey kWordKeys[] = {
      {QKeySequence::MoveToNextWord, true, false, false},
      {QKeySequence::MoveToPreviousWord, false, false, false},
      {QKeySequence::SelectNextWord, true, true, false},
      {QKeySequence::SelectPreviousWord, false, true, false},
      {QKeySequence::DeleteEndOfWord, true, true, true},
      {QKeySequence::DeleteStartOfWord, false, true, true},
  };
  for (const WordKey& word : kWordKeys) {
    if (!event->matches(word.key)) continue;
    if (word.remove && (!editable || cursor.hasSelection())) return false;  // Qt's own
    const QTextCursor::MoveMode mode =
        word.select ? QTextCursor::KeepAnchor : QTextCursor::MoveAnchor;
    const int to = word_stop(cursor.position(), word.forward);
    if (to < 0) return false;  // no line separator in the way: Qt's own move
    cursor.setPosition(to, mode);
    if (word.remove) cursor.removeSelectedText();
    setTextCursor(cursor);
    return true;
  }
  return false;
}

// Returns where a move by a word from `position` stops when a line separator is in its
// way, as it stops at the end of a block: at the separator, or just past it when the move
// starts there. Returns -1 when no separator is in the way.
int OutputArea::word_stop(int position, bool forward) const {
  QTextCursor moved = textCursor();
  moved.setPosition(position);
  const QTextBlock block = moved.block();
  moved.movePosition(forward ? QTextCursor::NextWord : QTextCursor::PreviousWord);
  if (moved.block() != block) return -1;
  const QString text = block.text();
  const int in_block = position - block.position();
  const int to = moved.position() - block.position();
  if (forward) {
    const auto at = static_cast<int>(text.indexOf(QChar::LineSeparator, in_block));
    if (at < 0 || at >= to) return -1;
    return block.position() + (at == in_block ? at + 1 : at);
  }
  if (in_block == 0) return -1;
  const auto at = static_cast<int>(text.lastIndexOf(QChar::LineSeparator, in_block - 1));
  if (at < 0 || at < to) return -1;
  return block.position() + (at == in_block - 1 ? at : at + 1);
}

void OutputArea::resizeEvent(QResizeEvent* event) {
  QPlainTextEdit::resizeEvent(event);  // a new width makes Qt count a line for each block
  static_cast<LinesLayout*>(document()->documentLayout())->recount();
}

void OutputArea::mouseDoubleClickEvent(QMouseEvent* event) {
  QPlainTextEdit::mouseDoubleClickEvent(event);
  since_double_click_.start();
  double_click_at_ = event->position().toPoint();
}

// A triple click selects the line under the mouse and its line break, as it does where a
// text block is a line: Qt's selection of the block is narrowed to the line, before the
// release hands it to the X11 selection.
void OutputArea::mousePressEvent(QMouseEvent* event) {
  const bool triple = event->button() == Qt::LeftButton && since_double_click_.isValid() &&
                      since_double_click_.elapsed() < QApplication::doubleClickInterval() &&
                      (event->position().toPoint() - double_click_at_).manhattanLength() <
                          QApplication::startDragDistance();
  since_double_click_.invalidate();
  QTextCursor line = cursorForPosition(event->position().toPoint());  // before any scroll
  QPlainTextEdit::mousePressEvent(event);
  if (!triple) return;
  line.movePosition(QTextCursor::StartOfLine);
  line.movePosition(QTextCursor::EndOfLine, QTextCursor::KeepAnchor);
  line.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
  setTextCursor(line);
}

}  // namespace varrowby
