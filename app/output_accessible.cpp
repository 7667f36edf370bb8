// SPDX-FileCopyrightText: 2026 The Varrowby developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/output_accessible.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFontMetrics>
#include <QTextCursor>
#include <QTextDocument>
#include <utility>

#include "app/accessible_factory.h"
#include "app/output_area.h"

namespace varrowby {
namespace {

// The output area's text, editable, as Qt's plain text edit offers it, but with every line
// a line and a paragraph. Offsets are the document's: a separator becomes one '\n'.
class OutputAccessible : public QAccessibleWidget,
                         public QAccessibleTextInterface,
                         public QAccessibleEditableTextInterface {
 public:
  explicit OutputAccessible(OutputArea* area)
      : QAccessibleWidget(area, QAccessible::EditableText) {}

  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
    if (type == QAccessible::EditableTextInterface)
      return static_cast<QAccessibleEditableTextInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
  }

  QString text(QAccessible::Text kind) const override {
    return kind == QAccessible::Value ? area()->text() : QAccessibleWidget::text(kind);
  }

  QAccessible::State state() const override {
    QAccessible::State state = QAccessibleWidget::state();
    state.selectableText = true;
    state.multiLine = true;
    if (area()->isReadOnly()) {
      state.readOnly = true;
    } else {
      state.editable = true;
    }
    return state;
  }

  // QAccessibleTextInterface
  void selection(int index, int* start, int* end) const override {
    const QTextCursor cursor = area()->textCursor();
    *start = *end = 0;
    if (index != 0 || !cursor.hasSelection()) return;
    *start = cursor.selectionStart();
    *end = cursor.selectionEnd();
  }
  int selectionCount() const override { return area()->textCursor().hasSelection() ? 1 : 0; }
  void addSelection(int start, int end) override { setSelection(0, start, end); }
  void removeSelection(int index) override {
    if (index != 0) return;
    QTextCursor cursor = area()->textCursor();
    cursor.clearSelection();
    area()->setTextCursor(cursor);
  }
  void setSelection(int index, int start, int end) override {
    if (index == 0) area()->setTextCursor(range(start, end));
  }
  int cursorPosition() const override { return area()->textCursor().position(); }
  void setCursorPosition(int position) override {
    area()->setTextCursor(range(position, position));
  }

  QString text(int start, int end) const override {
    return with_line_breaks(range(start, end).selectedText());
  }
  QString textBeforeOffset(int offset, QAccessible::TextBoundaryType type, int* start,
                           int* end) const override {
    return text_of(bounds(bounds(offset, type).first - 1, type), start, end);
  }
  QString textAfterOffset(int offset, QAccessible::TextBoundaryType type, int* start,
                          int* end) const override {
    return text_of(bounds(bounds(offset, type).second, type), start, end);
  }
  QString textAtOffset(int offset, QAccessible::TextBoundaryType type, int* start,
                       int* end) const override {
    return text_of(bounds(offset, type), start, end);
  }
  int characterCount() const override {
    QTextCursor cursor = area()->textCursor();
    cursor.movePosition(QTextCursor::End);
    return cursor.position();
  }

  QRect characterRect(int offset) const override {
    if (offset < 0 || offset >= characterCount()) return QRect();
    QRect rect = area()->cursorRect(range(offset, offset));
    rect.setWidth(QFontMetrics(area()->font()).horizontalAdvance(text(offset, offset + 1)));
    rect.moveTo(area()->viewport()->mapToGlobal(rect.topLeft()));
    return rect;
  }
  int offsetAtPoint(const QPoint& point) const override {
    const QPoint at = area()->viewport()->mapFromGlobal(point);
    return area()->cursorForPosition(at).position();
  }
  // As Qt's own text edits: the view follows the cursor, which a reader moves.
  void scrollToSubstring(int, int) override {}
  QString attributes(int offset, int* start, int* end) const override {
    *start = 0;
    *end = characterCount();
    (void)offset;
    return QString();
  }

  // QAccessibleEditableTextInterface
  void deleteText(int start, int end) override { range(start, end).removeSelectedText(); }
  void insertText(int offset, const QString& text) override {
    range(offset, offset).insertText(text);
  }
  void replaceText(int start, int end, const QString& text) override {
    range(start, end).insertText(text);
  }

 private:
  OutputArea* area() const { return static_cast<OutputArea*>(widget()); }

  QTextCursor range(int start, int end) const {
    QTextCursor cursor = area()->textCursor();
    cursor.setPosition(start);
    cursor.setPosition(end, QTextCursor::KeepAnchor);
    return cursor;
  }

  // Returns where the piece of `type` around `offset` starts and ends; each line is a
  // paragraph of its own.
  std::pair<int, int> bounds(int offset, QAccessible::TextBoundaryType type) const {
    if (type == QAccessible::ParagraphBoundary) type = QAccessible::LineBoundary;
    const int count = characterCount();
    if (type == QAccessible::NoBoundary) return {0, count};
    if (offset < 0 || offset > count) return {0, 0};
    const auto [start, end] =
        QAccessible::qAccessibleTextBoundaryHelper(range(offset, offset), type);
    return {start, end};
  }

  QString text_of(std::pair<int, int> piece, int* start, int* end) const {
    *start = piece.first;
    *end = piece.second;
    return text(piece.first, piece.second);
  }
};

QAccessibleInterface* output_accessible(const QString& class_name, QObject* object) {
  if (class_name == QLatin1String(OutputArea::staticMetaObject.className()))
    return new OutputAccessible(static_cast<OutputArea*>(object));
  return nullptr;
}

}  // namespace

void install_output_accessibility() { install_factory_once<output_accessible>(); }

}  // namespace varrowby
