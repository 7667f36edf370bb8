// SPDX-FileCopyrightText: 2026 The Varrowby developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The output area alone: Generate's lines among the typing in one history of Undo and Redo,
// what that history keeps, lines that stay lines while several share a text block, and what
// a screen reader hears after a Generate.

#include "app/output_area.h"

#include <QAccessible>
#include <QClipboard>
#include <QGuiApplication>
#include <QScrollBar>
#include <QTextBlock>
#include <QtTest>
#include <utility>

using varrowby::OutputArea;

namespace {

// Returns `count` lines of the shape Generate makes, each ending in '\n', the n-th holding n.
QString lines_of(int count, const QString& tag = QStringLiteral("L")) {
  QString lines;
  for (int n = 1; n <= count; ++n)
    lines += QStringLiteral("0B00:%1||%2 %1|13.0°E\n").arg(n).arg(tag);
  return lines;
}

}  // namespace

class OutputAreaTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // Every key of Undo and Redo walks one history, both ways, whatever made each step.
  void typing_and_generate_share_one_history_data() {
    QTest::addColumn<QKeySequence>("redo");
    QTest::newRow("Ctrl+Shift+Z") << QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z);
    QTest::newRow("Ctrl+Y") << QKeySequence(Qt::CTRL | Qt::Key_Y);
  }

  void typing_and_generate_share_one_history() {
    QFETCH(QKeySequence, redo);
    const QKeySequence undo(QKeySequence::Undo);
    OutputArea area;
    area.show();
    QVERIFY(QTest::qWaitForWindowExposed(&area));
    area.activateWindow();  // an X server without a window manager activates no window
    QVERIFY(QTest::qWaitForWindowActive(&area));
    QTest::keyClicks(&area, "typed");
    const QString a = lines_of(40, QStringLiteral("A"));
    const QString b = lines_of(70, QStringLiteral("B"));
    area.show_lines(a, 40);
    area.show_lines(b, 70);
    area.moveCursor(QTextCursor::End);
    QTest::keyClicks(&area, "abc");
    const QStringList steps = {QString(), QStringLiteral("typed"), a, b, b + "abc"};
    for (qsizetype k = steps.size() - 1; k-- > 0;) {  // back to the empty area
      QTest::keySequence(&area, undo);
      QCOMPARE(area.toPlainText(), steps[k]);
    }
    QTest::keySequence(&area, undo);  // nothing older: the text stays
    QCOMPARE(area.toPlainText(), QString());
    for (qsizetype k = 1; k < steps.size(); ++k) {  // and all the way forward again
      QTest::keySequence(&area, redo);
      QCOMPARE(area.toPlainText(), steps[k]);
    }
    QTest::keySequence(&area, redo);
    QCOMPARE(area.toPlainText(), b + "abc");
    // An edit after Undo ends the way forward.
    QTest::keySequence(&area, undo);
    QTest::keySequence(&area, undo);
    QCOMPARE(area.toPlainText(), a);
    area.moveCursor(QTextCursor::End);
    QTest::keyClicks(&area, "!");
    QTest::keySequence(&area, redo);
    QCOMPARE(area.toPlainText(), a + "!");
  }

  // The history keeps earlier texts up to its bound; a Generate that would keep more forgets
  // what came before it, and can still be undone itself.
  void the_history_keeps_earlier_texts_up_to_its_bound() {
    const QString a = lines_of(2, QStringLiteral("A"));
    const QString b = lines_of(2, QStringLiteral("B"));
    const QString c = lines_of(2, QStringLiteral("C"));
    OutputArea area(nullptr, 2 * a.size() + 1);
    area.show_lines(a, 2);
    area.show_lines(b, 2);
    area.show_lines(c, 2);  // would keep three texts: the history starts at b
    area.undo();
    QCOMPARE(area.toPlainText(), b);
    area.undo();
    QCOMPARE(area.toPlainText(), b);
    area.redo();
    QCOMPARE(area.toPlainText(), c);

    OutputArea roomy(nullptr, 3 * a.size());
    roomy.show_lines(a, 2);
    roomy.show_lines(b, 2);
    roomy.show_lines(c, 2);
    for (const QString& before : {b, a, QString()}) {
      roomy.undo();
      QCOMPARE(roomy.toPlainText(), before);
    }
  }

  // Lines that share a text block are still lines: in the text, for the keys that move by
  // lines, and for the scroll bar before they are laid out.
  void lines_stay_lines_within_a_block_data() {
    QTest::addColumn<int>("count");
    QTest::newRow("one line") << 1;
    QTest::newRow("one block less one line") << 31;
    QTest::newRow("one block") << 32;
    QTest::newRow("many blocks") << 5000;
  }

  void lines_stay_lines_within_a_block() {
    QFETCH(int, count);
    const QString lines = lines_of(count);
    OutputArea area;
    QPlainTextEdit plain;  // a line to a block, as QPlainTextEdit lays out any text
    for (QPlainTextEdit* edit : {static_cast<QPlainTextEdit*>(&area), &plain}) {
      edit->resize(600, 400);
      edit->show();
      QVERIFY(QTest::qWaitForWindowExposed(edit));
    }
    area.show_lines(lines, count);
    plain.setLineWrapMode(area.lineWrapMode());
    plain.setFont(area.font());
    plain.setPlainText(lines);
    QCOMPARE(area.toPlainText(), lines);
    QCOMPARE(area.text(), lines);
    QCOMPARE(area.blockCount(), (count + 31) / 32 + 1);  // and the empty line after the last
    QTRY_COMPARE(area.verticalScrollBar()->maximum(), plain.verticalScrollBar()->maximum());
    for (QPlainTextEdit* edit : {static_cast<QPlainTextEdit*>(&area), &plain})
      edit->resize(700, 300);  // Qt counts the lines of every block afresh
    QTRY_COMPARE(area.verticalScrollBar()->maximum(), plain.verticalScrollBar()->maximum());

    const int line = qMin(count, 37);  // past the first block where there is one
    QTest::keyClick(&area, Qt::Key_Home, Qt::ControlModifier);
    for (int k = 1; k < line; ++k) QTest::keyClick(&area, Qt::Key_Down);
    QTest::keyClick(&area, Qt::Key_End, Qt::ShiftModifier);
    QCOMPARE(area.textCursor().selectedText(),
             lines.section(QLatin1Char('\n'), line - 1, line - 1));
  }

  // Every key that moves or edits by characters, words or lines acts in Generate's lines
  // as in the same text with a text block for each line, where the lines share a block.
  void keys_act_as_where_each_line_is_a_block_data() {
    QTest::addColumn<QKeySequence>("keys");  // empty where this platform has no such key
    QTest::addColumn<int>("at");             // where on the tenth line the cursor stands
    const std::pair<const char*, QKeySequence::StandardKey> keys[] = {
        {"next word", QKeySequence::MoveToNextWord},
        {"previous word", QKeySequence::MoveToPreviousWord},
        {"select next word", QKeySequence::SelectNextWord},
        {"select previous word", QKeySequence::SelectPreviousWord},
        {"delete to the end of the word", QKeySequence::DeleteEndOfWord},
        {"delete to the start of the word", QKeySequence::DeleteStartOfWord},
        {"delete to the end of the line", QKeySequence::DeleteEndOfLine},
        {"start of line", QKeySequence::MoveToStartOfLine},
        {"end of line", QKeySequence::MoveToEndOfLine},
        {"select to the end of the line", QKeySequence::SelectEndOfLine},
        {"next line", QKeySequence::MoveToNextLine},
        {"previous line", QKeySequence::MoveToPreviousLine},
    };
    // The tenth line is "0B00:10||L 10|13.0°E": its start, inside its last word, its end,
    // and one before its end.
    const auto rows = [](const char* name, const QKeySequence& sequence) {
      for (const int at : {0, 16, 19, 20}) QTest::addRow("%s at %d", name, at) << sequence << at;
    };
    for (const auto& [name, key] : keys) {
      const QList<QKeySequence> bindings = QKeySequence::keyBindings(key);
      rows(name, bindings.isEmpty() ? QKeySequence() : bindings.first());
    }
    rows("delete", QKeySequence(Qt::Key_Delete));
    rows("backspace", QKeySequence(Qt::Key_Backspace));
  }

  void keys_act_as_where_each_line_is_a_block() {
    QFETCH(QKeySequence, keys);
    QFETCH(int, at);
    if (keys.isEmpty()) QSKIP("no key of this platform does that");
    const QString lines = lines_of(40);
    OutputArea area;
    QPlainTextEdit plain;
    area.show_lines(lines, 40);
    plain.setPlainText(lines);
    plain.setFont(area.font());
    for (QPlainTextEdit* edit : {static_cast<QPlainTextEdit*>(&area), &plain}) {
      edit->setLineWrapMode(QPlainTextEdit::NoWrap);
      edit->resize(600, 400);
      edit->show();
      QVERIFY(QTest::qWaitForWindowExposed(edit));
      QTextCursor cursor = edit->textCursor();
      cursor.setPosition(static_cast<int>(lines.indexOf(QStringLiteral("0B00:10|"))) + at);
      edit->setTextCursor(cursor);
      QTest::keySequence(edit, keys);
    }
    QCOMPARE(area.toPlainText(), plain.toPlainText());
    QCOMPARE(area.textCursor().position(), plain.textCursor().position());
    QCOMPARE(area.textCursor().anchor(), plain.textCursor().anchor());
  }

  // A triple click selects the line under the mouse and its line break, as where a block is
  // a line; a fourth click is a click of its own.
  void a_triple_click_selects_one_line() {
    const QString lines = lines_of(40);
    const QStringList line = lines.split(QLatin1Char('\n'));
    OutputArea area;
    area.resize(600, 400);
    area.show();
    QVERIFY(QTest::qWaitForWindowExposed(&area));
    area.show_lines(lines, 40);
    QTextCursor at = area.textCursor();
    at.movePosition(QTextCursor::Down, QTextCursor::MoveAnchor, 9);  // the tenth line
    const QPoint tenth = area.cursorRect(at).center();
    QTest::mouseDClick(area.viewport(), Qt::LeftButton, Qt::NoModifier, tenth);
    QTest::mouseClick(area.viewport(), Qt::LeftButton, Qt::NoModifier, tenth);
    QCOMPARE(area.textCursor().selectedText(), line[9] + QChar::LineSeparator);
    if (QGuiApplication::clipboard()->supportsSelection()) {  // X11's, for the middle button
      QCOMPARE(QGuiApplication::clipboard()->text(QClipboard::Selection), line[9] + "\n");
    }
    QTest::mouseClick(area.viewport(), Qt::LeftButton, Qt::NoModifier, tenth);
    QVERIFY(!area.textCursor().hasSelection());
  }

  // Undo and Redo of a Generate leave the cursor and the view at the top, as Generate does.
  void undo_and_redo_of_a_generate_start_at_the_top() {
    OutputArea area;
    area.resize(600, 400);
    area.show();
    QVERIFY(QTest::qWaitForWindowExposed(&area));
    area.show_lines(lines_of(40, QStringLiteral("A")), 40);
    area.show_lines(lines_of(5000, QStringLiteral("B")), 5000);
    for (const bool undo : {true, false}) {
      area.moveCursor(QTextCursor::End);
      if (undo) {
        area.undo();
      } else {
        area.redo();
      }
      QTRY_COMPARE(area.textCursor().position(), 0);
      QCOMPARE(area.verticalScrollBar()->value(), 0);
    }
  }

  // A screen reader gets the text as where each line is a text block: a line break after
  // every line, each line a line and a paragraph, at the same offsets.
  void readers_get_the_text_as_where_each_line_is_a_block_data() {
    QTest::addColumn<int>("boundary");  // a QAccessible::TextBoundaryType
    QTest::addColumn<int>("at");        // an offset on the tenth line
    for (const auto& [name, boundary] : {std::pair{"character", QAccessible::CharBoundary},
                                         std::pair{"word", QAccessible::WordBoundary},
                                         std::pair{"line", QAccessible::LineBoundary},
                                         std::pair{"paragraph", QAccessible::ParagraphBoundary}}) {
      for (const int at : {0, 3, 19, 20})
        QTest::addRow("%s at %d", name, at) << int(boundary) << at;
    }
  }

  void readers_get_the_text_as_where_each_line_is_a_block() {
    QFETCH(int, boundary);
    QFETCH(int, at);
    const QString lines = lines_of(40);
    OutputArea area;
    QPlainTextEdit plain;
    area.show_lines(lines, 40);
    plain.setPlainText(lines);
    QAccessibleTextInterface* ours = QAccessible::queryAccessibleInterface(&area)->textInterface();
    QAccessibleTextInterface* theirs =
        QAccessible::queryAccessibleInterface(&plain)->textInterface();
    QVERIFY(ours && theirs);
    QCOMPARE(ours->characterCount(), theirs->characterCount());
    QCOMPARE(ours->text(0, ours->characterCount()), lines);
    const int offset = static_cast<int>(lines.indexOf(QStringLiteral("0B00:10|"))) + at;
    const auto type = static_cast<QAccessible::TextBoundaryType>(boundary);
    using Piece =
        QString (QAccessibleTextInterface::*)(int, QAccessible::TextBoundaryType, int*, int*) const;
    for (const Piece piece :
         {&QAccessibleTextInterface::textAtOffset, &QAccessibleTextInterface::textBeforeOffset,
          &QAccessibleTextInterface::textAfterOffset}) {
      int our_start = -1, our_end = -1, their_start = -1, their_end = -1;
      QCOMPARE((ours->*piece)(offset, type, &our_start, &our_end),
               (theirs->*piece)(offset, type, &their_start, &their_end));
      QCOMPARE(our_start, their_start);
      QCOMPARE(our_end, their_end);
    }
    QCOMPARE(QAccessible::queryAccessibleInterface(&area)->text(QAccessible::Value), lines);
  }

  // A screen reader hears how many lines Generate made, with the area, until the next edit.
  void the_line_count_is_heard_until_the_next_edit() {
    OutputArea area;
    area.show();
    QVERIFY(QTest::qWaitForWindowExposed(&area));
    area.activateWindow();  // an X server without a window manager activates no window
    QVERIFY(QTest::qWaitForWindowActive(&area));
    QCOMPARE(area.accessibleName(), QStringLiteral("Output"));
    area.show_lines(lines_of(3), 3);
    const auto description = [&] {
      return QAccessible::queryAccessibleInterface(&area)->text(QAccessible::Description);
    };
    QCOMPARE(description(), QStringLiteral("строк: 3"));
    area.show_lines(QString(), 0);
    QCOMPARE(description(), QStringLiteral("строк: 0"));
    area.show_lines(lines_of(153140), 153140);
    QCOMPARE(description(), QStringLiteral("строк: 153140"));
    QTest::keyClicks(&area, "x");
    QCOMPARE(description(), QString());
  }
};

QTEST_MAIN(OutputAreaTest)
#include "output_area_test.moc"
