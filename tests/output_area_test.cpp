// SPDX-FileCopyrightText: 2026 The Varrowby developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The output area alone: Generate's lines among the typing in one history of Undo and Redo,
// what that history keeps, the text it gives to Save, and what a screen reader hears.

#include "app/output_area.h"

#include <QAccessible>
#include <QClipboard>
#include <QGuiApplication>
#include <QScrollBar>
#include <QtTest>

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

  // The text keeps what the user sees: no-break spaces and line separators stay, and a
  // paragraph separator, typed or pasted, is a new line like a line break.
  void the_text_is_what_the_area_shows_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("lines");  // text blocks
    QTest::newRow("lines") << QStringLiteral("a\nb\n") << QStringLiteral("a\nb\n") << 3;
    QTest::newRow("no-break space")
        << QStringLiteral("a\u00A0b") << QStringLiteral("a\u00A0b") << 1;
    QTest::newRow("line separator")
        << QStringLiteral("a\u2028b") << QStringLiteral("a\u2028b") << 1;
    QTest::newRow("paragraph separator")
        << QStringLiteral("a\u2029b") << QStringLiteral("a\nb") << 2;
    QTest::newRow("carriage return and line feed")
        << QStringLiteral("a\r\nb") << QStringLiteral("a\nb") << 2;
  }

  void the_text_is_what_the_area_shows() {
    QFETCH(QString, typed);
    QFETCH(QString, text);
    QFETCH(int, lines);
    OutputArea area;
    area.show_lines(QStringLiteral("old\n"), 1);
    area.selectAll();
    area.insertPlainText(typed);  // as a paste does
    QCOMPARE(area.text(), text);
    QCOMPARE(area.blockCount(), lines);
    area.show_lines(typed, 1);  // as Generate's lines
    QCOMPARE(area.text(), text);
    QCOMPARE(area.blockCount(), lines);
  }

  // A triple click selects the line under the mouse and its line break; a fourth click is a
  // click of its own.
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
    QCOMPARE(area.textCursor().selectedText(), line[9] + QChar::ParagraphSeparator);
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

  // A screen reader gets Generate's lines, each ending in a line break, line by line.
  void readers_get_the_lines() {
    const QString lines = lines_of(40);
    OutputArea area;
    area.show_lines(lines, 40);
    QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(&area);
    QAccessibleTextInterface* text = reader->textInterface();
    QVERIFY(text);
    QCOMPARE(text->characterCount(), lines.size());
    QCOMPARE(text->text(0, text->characterCount()), lines);
    QCOMPARE(reader->text(QAccessible::Value), lines);
    const int tenth = static_cast<int>(lines.indexOf(QStringLiteral("0B00:10|")));
    const QString line = lines_of(10).section(QLatin1Char('\n'), 9, 9);
    for (const int at : {0, 3, 19}) {
      int start = -1, end = -1;
      QCOMPARE(text->textAtOffset(tenth + at, QAccessible::LineBoundary, &start, &end), line);
      QCOMPARE(start, tenth);
      QCOMPARE(end, tenth + line.size());
    }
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
