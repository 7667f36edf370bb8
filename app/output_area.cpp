// SPDX-FileCopyrightText: 2026 The Varrowby developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/output_area.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMouseEvent>
#include <QPlainTextDocumentLayout>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <tuple>

namespace varrowby {
namespace {

// The area's layout, which counts the lines of a block before laying it out. Qt's counts
// one line for every block it has not laid out yet, so that a document of blocks of many
// lines would show a scroll bar that grows as the user scrolls.
class LinesLayout : public QPlainTextDocumentLayout {
 public:
  using QPlainTextDocumentLayout::QPlainTextDocumentLayout;

 protected:
  void documentChanged(int from, int removed, int added) override {
    QPlainTextDocumentLayout::documentChanged(from, removed, added);
    QTextDocument* doc = document();
    const QTextBlock last = doc->findBlock(qMax(0, from + added - 1));
    bool counted = false;
    for (QTextBlock block = doc->findBlock(from); block.isValid(); block = block.next()) {
      if (block.isVisible() && block.layout()->lineCount() == 0) {  // not laid out
        const int lines = 1 + static_cast<int>(block.text().count(QChar::LineSeparator));
        if (block.lineCount() != lines) {
          block.setLineCount(lines);
          counted = true;
        }
      }
      if (block == last) break;
    }
    if (counted) Q_EMIT documentSizeChanged(documentSize());
  }
};

// Returns `lines` with each line break a line separator but every kLinesPerBlock-th and
// the last.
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

bool is_in(const QKeyEvent* key, const QList<QKeySequence>& keys) {
  return keys.contains(QKeySequence(key->keyCombination()));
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
  connect(doc, &QTextDocument::contentsChanged, this, [this] {
    // What the reader heard of the last Generate holds until the text changes.
    if (!showing_ && !accessibleDescription().isEmpty()) setAccessibleDescription(QString());
  });
}

void OutputArea::show_lines(const QString& lines, qsizetype count) {
  const QString text = grouped(lines);
  if (kept_ + text.size() > history_chars_) forget_history();
  kept_ += text.size();
  showing_ = true;
  QTextCursor cursor(document());
  cursor.beginEditBlock();
  cursor.select(QTextCursor::Document);
  cursor.insertText(text);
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

QString OutputArea::text() const {
  QString text = document()->toRawText();
  text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
  text.replace(QChar::LineSeparator, QLatin1Char('\n'));
  return text;
}

// The platform's Redo keys are the area's own; Ctrl+Y is added on every platform.
bool OutputArea::event(QEvent* event) {
  if (event->type() == QEvent::ShortcutOverride &&
      is_in(static_cast<QKeyEvent*>(event), redo_keys())) {
    event->accept();
    return true;
  }
  return QPlainTextEdit::event(event);
}

void OutputArea::keyPressEvent(QKeyEvent* event) {
  if (!isReadOnly() && is_in(event, redo_keys())) {
    redo();
    event->accept();
    return;
  }
  // The keys that act on a text block act on the line: a block of Generate's holds many.
  QTextCursor cursor = textCursor();
  if (!isReadOnly() && event->matches(QKeySequence::DeleteEndOfLine)) {
    if (!cursor.hasSelection()) {
      cursor.movePosition(QTextCursor::EndOfLine, QTextCursor::KeepAnchor);
      if (!cursor.hasSelection())
        cursor.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
    }
    cursor.removeSelectedText();
    setTextCursor(cursor);
    event->accept();
    return;
  }
  for (const auto& [key, to, mode] :
       {std::tuple{QKeySequence::MoveToStartOfBlock, QTextCursor::StartOfLine,
                   QTextCursor::MoveAnchor},
        std::tuple{QKeySequence::MoveToEndOfBlock, QTextCursor::EndOfLine, QTextCursor::MoveAnchor},
        std::tuple{QKeySequence::SelectStartOfBlock, QTextCursor::StartOfLine,
                   QTextCursor::KeepAnchor},
        std::tuple{QKeySequence::SelectEndOfBlock, QTextCursor::EndOfLine,
                   QTextCursor::KeepAnchor}}) {
    if (event->matches(key)) {
      moveCursor(to, mode);
      event->accept();
      return;
    }
  }
  QPlainTextEdit::keyPressEvent(event);
}

void OutputArea::mouseDoubleClickEvent(QMouseEvent* event) {
  QPlainTextEdit::mouseDoubleClickEvent(event);
  since_double_click_.start();
  double_click_at_ = event->position().toPoint();
}

// A triple click selects the line under the mouse and its line break, as it does where a
// text block is a line.
void OutputArea::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && since_double_click_.isValid() &&
      since_double_click_.elapsed() < QApplication::doubleClickInterval() &&
      (event->position().toPoint() - double_click_at_).manhattanLength() <
          QApplication::startDragDistance()) {
    since_double_click_.invalidate();
    QTextCursor line = cursorForPosition(event->position().toPoint());
    line.movePosition(QTextCursor::StartOfLine);
    line.movePosition(QTextCursor::EndOfLine, QTextCursor::KeepAnchor);
    line.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
    setTextCursor(line);
    event->accept();
    return;
  }
  QPlainTextEdit::mousePressEvent(event);
}

}  // namespace varrowby
