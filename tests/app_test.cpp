// SPDX-FileCopyrightText: 2026 The Varrowby developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/app.h"

#include <QAccessible>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QtTest>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/output_area.h"
#include "app/window_geometry.h"

#ifdef Q_OS_UNIX
#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#endif
#ifdef Q_OS_LINUX
#include <fcntl.h>
#include <sys/file.h>
#include <sys/fsuid.h>
#include <sys/mount.h>
#endif

#include "common/version.h"
#include "convert/pipeline.h"
#include "lines/compose.h"
#include "page/channel_page.h"
#include "tests/modal.h"
#include "tests/output_cases.h"
#include "tests/test_files.h"

using varrowby::App;
using varrowby::Dialogs;
using varrowby::when_modal;

namespace {

const QString kFixtures = QStringLiteral(VARROWBY_FIXTURES);

// Dialogs that answer from fields and remember what they were asked.
struct FakeDialogs : Dialogs {
  QString open_answer;
  QString save_answer;
  int open_calls = 0;
  int save_calls = 0;
  QString open_folder;  // where the last open dialog would have started
  QString save_folder;  // where the last save dialog would have started
  QString save_name;    // the name the last save dialog offered
  bool replace_answer = true;
  QStringList replace_asked;  // the files the window asked to replace
  QStringList errors;
  bool busy_at_error = false;  // whether the busy cursor showed over any error box

  QString open_html_file(QWidget*, const QString& folder) override {
    ++open_calls;
    open_folder = folder;
    return open_answer;
  }
  QString save_text_file(QWidget*, const QString& folder, const QString& name) override {
    ++save_calls;
    save_folder = folder;
    save_name = name;
    return save_answer;
  }
  bool ask_replace(QWidget*, const QString& path) override {
    replace_asked << path;
    return replace_answer;
  }
  QString update_answer;                      // the file picked to update
  std::optional<bool> update_choice = false;  // "Обновить" keeping the channels not on the page
  std::optional<varrowby::UpdatePreview> previewed;
  int update_calls = 0;
  QString open_srvid_file(QWidget*, const QString&) override {
    ++update_calls;
    return update_answer;
  }
  std::function<void()> while_previewing;  // what happens while the preview is open
  std::optional<bool> confirm_update(QWidget*, const varrowby::UpdatePreview& preview) override {
    previewed = preview;
    if (while_previewing) while_previewing();
    return update_choice;
  }
  void show_error(QWidget*, const QString& message) override {
    errors << message;
    busy_at_error = busy_at_error || QApplication::overrideCursor();
  }
};

// Returns the text that `widget` (a label or a button) shows, mnemonic marks removed.
template <class W>
QString shown_text(const W* widget) {
  QString text = widget->text();
  return text.remove(QLatin1Char('&'));
}

// Drags `mime` over `widget` the way the window system delivers it (to the nearest widget
// that takes drops) and drops it there when accepted; returns whether it was accepted.
bool drag_and_drop(QWidget* widget, const QMimeData& mime) {
  while (!widget->isWindow() && !widget->acceptDrops()) widget = widget->parentWidget();
  const QPoint at(2, 2);
  QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(widget, &enter);
  if (!enter.isAccepted()) return false;
  QDropEvent drop(QPointF(at), Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton,
                  Qt::NoModifier);
  QApplication::sendEvent(widget, &drop);
  return drop.isAccepted();
}

#ifdef Q_OS_LINUX
// Returns true once some process waits for a lock of the file `path` (/proc/locks shows the
// waiter with "->"); false when none does within half a minute.
bool lock_is_awaited(const QString& path) {
  struct stat info {};
  if (::stat(QFile::encodeName(path).constData(), &info) != 0) return false;
  const QByteArray inode = ":" + QByteArray::number(static_cast<qulonglong>(info.st_ino)) + " ";
  for (int tries = 0; tries < 6000; ++tries) {
    QFile locks(QStringLiteral("/proc/locks"));
    if (locks.open(QIODevice::ReadOnly)) {
      for (const QByteArray& line : locks.readAll().split('\n')) {
        if (line.contains("->") && line.contains(inode)) return true;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}
#endif

QByteArray read_all(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Reads a file that Save wrote, with its line ends as LF. Saved files have the platform's
// line ends: on Windows every line must end in CR LF, and a bare LF makes the result
// differ from any expected text.
QByteArray read_saved(const QString& path) {
  QByteArray bytes = read_all(path);
#ifdef Q_OS_WIN
  if (bytes.count('\n') != bytes.count("\r\n")) return "<bare LF> " + bytes;
  bytes.replace("\r\n", "\n");
#endif
  return bytes;
}

void write_all(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly));
  file.write(bytes);
}

const QStringList kDefaultChoices = [] {
  QStringList choices;
  for (const std::string_view choice : varrowby::kDefaultLayout.slots) {
    choices << QString::fromUtf8(choice.data(), static_cast<qsizetype>(choice.size()));
  }
  return choices;
}();

// The slot menus' choices, the empty one last.
const QStringList kChoices = [] {
  QStringList choices;
  for (const std::string_view choice : varrowby::format_fields) {
    choices << QString::fromUtf8(choice.data(), static_cast<qsizetype>(choice.size()));
  }
  return choices;
}();

// Shows `window` and waits until it has the keyboard; asks for it, as an X server without a
// window manager hands it to no window on its own.
bool shown_active(QWidget* window) {
  window->show();
  if (!QTest::qWaitForWindowExposed(window)) return false;
  window->activateWindow();
  return QTest::qWaitForWindowActive(window);
}

// Returns the name a screen reader hears for slot `position` set to `choice`: the choice is
// part of it on Linux, whose readers do not speak a combo box's value.
QString slot_name(int position, const QString& choice) {
#if defined(Q_OS_WIN) || defined(Q_OS_MACOS)
  Q_UNUSED(choice);
  return QStringLiteral("Slot %1").arg(position);
#else
  return QStringLiteral("Slot %1, %2").arg(position).arg(choice);
#endif
}

// Adds a row for each widget named in `places` (a column `column` for widget_named) and each
// key of Redo, in a column "redo".
void add_redo_rows(const char* column, std::initializer_list<const char*> places) {
  QTest::addColumn<QString>(column);
  QTest::addColumn<QKeySequence>("redo");
  for (const char* place : places) {
    for (const QKeySequence& redo :
         {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)}) {
      QTest::addRow("%s, %s", place, qPrintable(redo.toString()))
          << QString::fromLatin1(place) << redo;
    }
  }
}

const QString kSampleLines = QString::fromStdString(varrowby::test::fixture_lines("sample_13e"));

}  // namespace

class AppTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void init() {
    root_ = std::make_unique<QWidget>();
    auto fake = std::make_unique<FakeDialogs>();
    dialogs_ = fake.get();
    app_ = new App(root_.get(), std::move(fake));
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
  }

  void cleanup() {
    root_.reset();  // deletes the App with it
    dir_.reset();
  }

  void window_shows_its_texts_and_defaults() {
    QCOMPARE(root_->windowTitle(),
             QStringLiteral("Varrowby v") + QString::fromUtf8(varrowby::kVersion));
    QVERIFY(root_->size() == QSize(1200, 850) || root_->windowState() == Qt::WindowMaximized);
    QStringList labels;
    for (auto* label : root_->findChildren<QLabel*>()) labels << shown_text(label);
    // The status line says nothing until an action has been taken.
    QStringList expected = {QStringLiteral("HTML (Lyngsat):"), QStringLiteral("CAID:"),
                            QStringLiteral("Формат строки (16 полей)"), QStringLiteral("Шаблон:"),
                            QString()};
    for (int i = 1; i <= 8; ++i) expected << QStringLiteral("symbol%1:").arg(i);
    labels.sort();
    expected.sort();
    QCOMPARE(labels, expected);
    QStringList buttons;
    for (auto* button : root_->findChildren<QPushButton*>()) buttons << shown_text(button);
    buttons.sort();
    QCOMPARE(buttons,
             (QStringList{QStringLiteral("Browse"), QStringLiteral("Создать oscam.kelvarn"),
                          QStringLiteral("💾 Сохранить файл"), QStringLiteral("🔄 Обновить файл")}));
    QCOMPARE(path_entry()->text(), QString());
    QCOMPARE(caid_entry()->text(), QStringLiteral("0B00"));
    for (auto* symbol : symbols()) QCOMPARE(symbol->text(), QString());
    QCOMPARE(output()->toPlainText(), QString());
    QCOMPARE(output()->lineWrapMode(), QPlainTextEdit::NoWrap);
    QCOMPARE(output()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    // Any fallback for a missing family must be fixed-pitch too.
    QCOMPARE(output()->font().styleHint(), QFont::Monospace);
#ifdef Q_OS_WIN
    // Under Wine, where the Windows build is tested, Windows' fonts are missing: check what
    // the area asks for.
    QCOMPARE(output()->font().families(),
             (QStringList{QStringLiteral("Consolas"), QStringLiteral("Courier New")}));
#else
    QVERIFY(QFontInfo(output()->font()).fixedPitch());
#endif
  }

  void screen_readers_can_tell_the_inputs_apart() {
    QStringList names;
    const auto name_of = [](QWidget* widget) {
      return QAccessible::queryAccessibleInterface(widget)->text(QAccessible::Name);
    };
    for (auto* menu : slot_menus()) names << name_of(menu);
    names << name_of(path_entry()) << name_of(caid_entry());
    for (auto* symbol : symbols()) names << name_of(symbol);
    QStringList expected;
    for (int i = 1; i <= 16; ++i) expected << slot_name(i, QStringLiteral("empty"));
    expected << QStringLiteral("HTML (Lyngsat)") << QStringLiteral("CAID");
    for (int i = 1; i <= 8; ++i) expected << QStringLiteral("symbol%1").arg(i);
    QCOMPARE(names, expected);
  }

  // A screen reader hears a slot's position and its choice, each list entry by a name, and
  // the heading as the name of the slots' group.
  void slot_menus_say_their_position_and_choice() {
    const auto spoken = [](QObject* object, QAccessible::Text kind) {
      return QAccessible::queryAccessibleInterface(object)->text(kind);
    };
    QComboBox* third = slot_menu(2);
    QCOMPARE(spoken(third, QAccessible::Name), slot_name(3, QStringLiteral("empty")));
    QCOMPARE(spoken(third, QAccessible::Value), QStringLiteral("empty"));
    third->setCurrentIndex(static_cast<int>(kChoices.indexOf(QStringLiteral("SrvID"))));
    QCOMPARE(spoken(third, QAccessible::Name), slot_name(3, QStringLiteral("SrvID")));
    QCOMPARE(spoken(third, QAccessible::Value), QStringLiteral("SrvID"));

    QAccessibleInterface* menu = QAccessible::queryAccessibleInterface(third);
    QCOMPARE(menu->role(), QAccessible::ComboBox);
    QCOMPARE(menu->childCount(), 1);
    QAccessibleInterface* list = menu->child(0);
    QStringList entries;
    for (int i = 0; i < list->childCount(); ++i) {
      QAccessibleInterface* entry = list->child(i);
      if (entry->role() == QAccessible::ListItem) entries << entry->text(QAccessible::Name);
    }
    QStringList expected = kChoices;
    expected.last() = QStringLiteral("empty");
    QCOMPARE(entries, expected);
    // Screen readers on Linux take a closed menu's value from the list's selection.
    const auto selected = [&] {
      QStringList names;
      for (QAccessibleInterface* cell : list->tableInterface()->selectedCells())
        names << cell->text(QAccessible::Name);
      return names;
    };
    // A choice made while another widget has the focus (the layout menu sets every slot)
    // reaches the list when the menu gets the focus: a selection that moves elsewhere would
    // take a reader's focus with it.
    QCOMPARE(selected(), QStringList{QStringLiteral("empty")});
    QVERIFY(shown_active(root_.get()));
    third->setFocus();
    QTRY_VERIFY(third->hasFocus());
    QCOMPARE(selected(), QStringList{QStringLiteral("SrvID")});
    third->setCurrentIndex(static_cast<int>(kChoices.size()) - 1);
    QCOMPARE(selected(), QStringList{QStringLiteral("empty")});

    QAccessibleInterface* group = menu->parent()->parent();
    QCOMPARE(group->role(), QAccessible::Grouping);
    QCOMPARE(group->text(QAccessible::Name), QStringLiteral("Формат строки (16 полей)"));
    const auto labels = group->relations(QAccessible::Label);
    QCOMPARE(labels.size(), 1);
    QCOMPARE(labels.first().first->text(QAccessible::Name),
             QStringLiteral("Формат строки (16 полей)"));
  }

  void the_window_starts_within_the_screen_data() {
    QTest::addColumn<QSize>("available");
    QTest::addColumn<QMargins>("frame");
    QTest::addColumn<QSize>("start");
    const QMargins none;
    const QMargins title(1, 20, 1, 5);  // a window manager's title bar and borders
    QTest::newRow("room to spare") << QSize(1920, 1040) << title << QSize(1200, 850);
    QTest::newRow("just enough") << QSize(1200, 850) << none << QSize(1200, 850);
    QTest::newRow("just enough with the frame") << QSize(1202, 875) << title << QSize(1200, 850);
    QTest::newRow("the frame runs off") << QSize(1202, 874) << title << QSize(1200, 849);
    QTest::newRow("1920x1080 at 125 %") << QSize(1536, 864) << title << QSize(1534, 839);
    QTest::newRow("1366x768") << QSize(1366, 728) << title << QSize(1364, 703);
    QTest::newRow("1366x768 at 200 %") << QSize(683, 364) << none << QSize(683, 364);
  }

  void the_window_starts_within_the_screen() {
    QFETCH(QSize, available);
    QFETCH(QMargins, frame);
    QFETCH(QSize, start);
    QCOMPARE(varrowby::start_size(available, frame), start);
  }

  // On a small or scaled screen every input is still reachable: Tab brings each one into
  // view in turn, and the window can be made as small as such a screen.
  void every_input_stays_reachable_in_a_small_window() {
#ifdef Q_OS_WIN
    QSKIP("under Wine's offscreen platform the scroll area does not follow the focus yet");
#endif
    root_->show();
    QVERIFY(QTest::qWaitForWindowExposed(root_.get()));
    root_->resize(560, 300);
    QVERIFY(root_->minimumSizeHint().width() <= 560);
    QVERIFY(root_->minimumSizeHint().height() <= 300);
    QTRY_COMPARE(root_->size(), QSize(560, 300));
    path_entry()->setFocus();
    QList<QWidget*> inputs = {path_entry(), browse_button(), caid_entry()};
    for (auto* symbol : symbols()) inputs << symbol;
    inputs << layout_menu();
    for (auto* menu : slot_menus()) inputs << menu;
    inputs << generate_button() << save_button() << update_button() << output();
    for (QWidget* input : inputs) {
      QTRY_COMPARE(QApplication::focusWidget(), input);
      const QRect shown(input->mapTo(root_.get(), QPoint(0, 0)), input->size());
      QVERIFY2(root_->rect().contains(shown.center()),
               qPrintable(input->accessibleName() + input->metaObject()->className()));
      QTest::keyClick(input, Qt::Key_Tab);
    }
  }

  // Where the window is too narrow for eight slot menus in a row, they stand four or two
  // to a row, in slot order, and every one is in view without scrolling sideways.
  void slot_rows_wrap_in_a_narrow_window_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("per_row");
    QTest::newRow("the first size") << 1200 << 8;
    QTest::newRow("1024x600 at 125 %") << 819 << 4;
    QTest::newRow("1024x600 at 200 %") << 512 << 2;
  }

  void slot_rows_wrap_in_a_narrow_window() {
    QFETCH(int, width);
    QFETCH(int, per_row);
    root_->setWindowState(Qt::WindowNoState);
    root_->show();
    QVERIFY(QTest::qWaitForWindowExposed(root_.get()));
    root_->resize(width, 600);
    QTRY_COMPARE(root_->width(), width);
    const auto shown = [&](int slot) {
      QWidget* menu = slot_menu(slot);
      return QRect(menu->mapTo(root_.get(), QPoint(0, 0)), menu->size());
    };
#ifdef Q_OS_WIN
    // Windows' fonts (and Wine's) make the menus another width than the fonts of the
    // Linux runs: take the number a row holds from the first row, and check that a row
    // wraps only where the next slot would not have fitted.
    per_row = 1;
    while (per_row < 16 && shown(per_row).top() == shown(0).top()) ++per_row;
    if (per_row < 16) {
      const int gap = per_row > 1 ? shown(1).left() - shown(0).right() : 0;
      QVERIFY(shown(per_row - 1).right() + gap + shown(per_row).width() >
              width - shown(0).left() - 1);
    }
#endif
    for (int i = 0; i < 16; ++i) {
      QVERIFY2(shown(i).left() >= 0 && shown(i).right() < width,
               qPrintable(QStringLiteral("slot %1").arg(i + 1)));
      if (i % per_row > 0) {  // beside the slot before it
        QCOMPARE(shown(i).top(), shown(i - 1).top());
        QVERIFY(shown(i).left() > shown(i - 1).right());
      } else if (i > 0) {  // first of a row below
        QVERIFY(shown(i).top() > shown(i - 1).bottom());
      }
    }
  }

  // The lines line up in columns, and "||" stays two bars: the output area's font is of
  // fixed pitch wherever the system has one at all.
  void the_output_font_has_a_fixed_pitch() {
    const QStringList families = QFontDatabase::families();
    if (std::none_of(families.begin(), families.end(),
                     [](const QString& f) { return QFontDatabase::isFixedPitch(f); }))
      QSKIP("this system has no fixed-pitch font");
    QVERIFY2(QFontInfo(output()->font()).fixedPitch(),
             qPrintable(QFontInfo(output()->font()).family()));
  }

  void slot_menus_offer_the_eighteen_choices_and_start_empty() {
    const QStringList choices = {"CAID",        "SrvID",   "provider", "name",    "type",
                                 "description", ":",       "|",        "@",       "symbol1",
                                 "symbol2",     "symbol3", "symbol4",  "symbol5", "symbol6",
                                 "symbol7",     "symbol8", ""};
    QCOMPARE(kChoices, choices);
    QCOMPARE(root_->findChildren<QComboBox*>().size(), 16 + 1);  // and the layout menu
    for (auto* menu : slot_menus()) {
      QStringList offered;
      for (int i = 0; i < menu->count(); ++i) offered << menu->itemText(i);
      QCOMPARE(offered, choices);
      QCOMPARE(menu->currentText(), QString());
    }
  }

  void generate_fills_the_area_with_the_worked_lines_data() {
    QTest::addColumn<QString>("page");
    const QStringList pages = QDir(kFixtures).entryList({QStringLiteral("*.html")}, QDir::Files);
    QVERIFY(!pages.isEmpty());
    for (const QString& page : pages) QTest::newRow(qPrintable(page)) << page;
  }

  void generate_fills_the_area_with_the_worked_lines() {
    QFETCH(QString, page);
    set_layout(kDefaultChoices);
    path_entry()->setText(kFixtures + "/" + page);
    QTest::mouseClick(generate_button(), Qt::LeftButton);
    QCOMPARE(dialogs_->errors, QStringList());
    QCOMPARE(output()->toPlainText(), QString::fromStdString(varrowby::test::fixture_lines(
                                          QFileInfo(page).completeBaseName().toStdString())));
  }

  // The layout menu sets all 16 slots at once and shows which named layout they hold.
  void the_layout_menu_sets_every_slot_and_follows_them() {
    const auto choices = [this] {
      QStringList all;
      for (auto* menu : slot_menus()) all << menu->currentText();
      return all;
    };
    const auto spoken = [this] {
      return QAccessible::queryAccessibleInterface(layout_menu())->text(QAccessible::Name);
    };
#if defined(Q_OS_WIN) || defined(Q_OS_MACOS)
    const auto name_with = [](const QString&) { return QStringLiteral("Шаблон"); };
#else
    const auto name_with = [](const QString& choice) {
      return QStringLiteral("Шаблон, ") + choice;
    };
#endif
    QStringList offered;
    for (int i = 0; i < layout_menu()->count(); ++i) offered << layout_menu()->itemText(i);
    QCOMPARE(offered, (QStringList{QStringLiteral("oscam.srvid"), QStringLiteral("oscam.srvid2"),
                                   QStringLiteral("пусто")}));
    // The slots start empty, which is the empty layout.
    QCOMPARE(layout_menu()->currentText(), QStringLiteral("пусто"));
    QCOMPARE(choices(), QStringList(16, QString()));
    QCOMPARE(spoken(), name_with(QStringLiteral("пусто")));

    struct Case {
      const char* layout;
      QStringList slots;  // slot 1 first; the rest empty
    };
    const Case cases[] = {
        {"oscam.srvid", kDefaultChoices},
        {"oscam.srvid2",
         {"SrvID", ":", "CAID", "|", "name", "|", "type", "|", "description", "|", "provider"}},
        {"пусто", {}},
    };
    for (const Case& c : cases) {
      const int index = layout_menu()->findText(QString::fromUtf8(c.layout));
      QVERIFY(index >= 0);
      // Picked as a user picks it, after the slots were changed by hand.
      slot_menu(15)->setCurrentText(QStringLiteral("@"));
      QCOMPARE(layout_menu()->currentIndex(), -1);
      QCOMPARE(layout_menu()->currentText(), QString());
      QCOMPARE(spoken(), name_with(QStringLiteral("свой")));
      layout_menu()->setCurrentIndex(index);
      Q_EMIT layout_menu()->activated(index);
      QStringList expected = c.slots;
      while (expected.size() < 16) expected << QString();
      QCOMPARE(choices(), expected);
      QCOMPARE(layout_menu()->currentText(), QString::fromUtf8(c.layout));
      QCOMPARE(spoken(), name_with(QString::fromUtf8(c.layout)));
    }
    // Slots that make the same lines with empty slots between show the layout too.
    set_layout(
        {"SrvID", ":", "", "CAID", "|", "name", "|", "type", "|", "description", "|", "provider"});
    QCOMPARE(layout_menu()->currentText(), QStringLiteral("oscam.srvid2"));
    // Generate makes the layout's lines.
    layout_menu()->setCurrentIndex(0);
    Q_EMIT layout_menu()->activated(0);
    path_entry()->setText(kFixtures + "/sample_13e.html");
    QTest::mouseClick(generate_button(), Qt::LeftButton);
    QCOMPARE(output()->toPlainText(), kSampleLines);
  }

  void the_status_line_says_what_the_last_action_made() {
    QCOMPARE(status_line()->focusPolicy(), Qt::NoFocus);
    QCOMPARE(status_line()->text(), QString());
    set_layout(kDefaultChoices);
    path_entry()->setText(kFixtures + "/sample_13e.html");
    QTest::mouseClick(generate_button(), Qt::LeftButton);
    QCOMPARE(status_line()->text(), QStringLiteral("строк: 3, таблиц каналов: 1"));
    // A screen reader hears it with the area, which Generate gives the focus.
    QCOMPARE(QAccessible::queryAccessibleInterface(output())->text(QAccessible::Description),
             QStringLiteral("строк: 3, таблиц каналов: 1"));

    const QString saved = dir_->filePath(QStringLiteral("oscam.srvid"));
    dialogs_->save_answer = saved;
    QTest::mouseClick(save_button(), Qt::LeftButton);
    QCOMPARE(status_line()->text(),
             QStringLiteral("Сохранено в %1: строк 3").arg(QDir::toNativeSeparators(saved)));

    // A page of another design is named, with Oscam's limits, the lines as they are.
    path_entry()->setText(kFixtures + "/satellite_13e.html");
    caid_entry()->setText(QStringLiteral("0B00:0500"));
    QTest::mouseClick(generate_button(), Qt::LeftButton);
    QCOMPARE(status_line()->text(),
             QStringLiteral("строк: 2, таблиц каналов: 1; номер сервиса в первой ячейке у 2 из 24 "
                            "строк таблиц: это не страница пакета LyngSat; CAID не список "
                            "шестнадцатеричных чисел через запятую, Oscam прочтёт FFFF: строк 2 "
                            "(первая: 1)"));
    QCOMPARE(dialogs_->errors, QStringList());

    // The next action clears it: a failure, whose box says the rest, and Browse.
    path_entry()->setText(kFixtures + "/missing.html");
    QTest::mouseClick(generate_button(), Qt::LeftButton);
    QCOMPARE(status_line()->text(), QString());
    path_entry()->setText(kFixtures + "/package_19e.html");
    caid_entry()->setText(QStringLiteral("0B00"));
    QTest::mouseClick(generate_button(), Qt::LeftButton);
    QCOMPARE(status_line()->text(), QStringLiteral("строк: 28, таблиц каналов: 1"));
    QTest::mouseClick(browse_button(), Qt::LeftButton);
    QCOMPARE(status_line()->text(), QString());
  }

  // Update merges the area's lines into the file picked, after the preview: the lines that
  // are not the page's stay as they are, byte for byte.
  void update_merges_the_area_into_the_file_after_the_preview() {
    const QString file = dir_->filePath(QStringLiteral("oscam.srvid"));
    const QByteArray old =
        "# mine\r\n0B00:FF||Old Name|13.0E|13.0E\r\n0500:1||Other|x|x\r\n0B00:7||Gone|x|x\r\n";
    set_layout(kDefaultChoices);
    path_entry()->setText(kFixtures + "/sample_13e.html");
    QTest::mouseClick(generate_button(), Qt::LeftButton);
    dialogs_->update_answer = file;
    struct Case {
      const char* title;
      std::optional<bool> choice;  // "Обновить", removing the channels not on the page or not
      QByteArray after;
    };
    const QByteArray kept =
        "# mine\r\n0B00:FF||Alpha One|13.0\xC2\xB0"
        "E|13.0\xC2\xB0"
        "E\r\n0500:1||Other|x|x\r\n"
        "0B00:7||Gone|x|x\r\n0B00:400||BetaHD|13.0\xC2\xB0"
        "E|13.0\xC2\xB0"
        "E\r\n0B00:0||Gammas Kids  Co +1|13.0\xC2\xB0"
        "E|13.0\xC2\xB0"
        "E\r\n";
    const Case cases[] = {
        {"cancelled", std::nullopt, old},
        {"kept", false, kept},
        {"pruned", true, QByteArray(kept).replace("0B00:7||Gone|x|x\r\n", "")},
    };
    for (const Case& c : cases) {
      write_all(file, old);
      dialogs_->previewed.reset();
      dialogs_->update_choice = c.choice;
      QTest::mouseClick(update_button(), Qt::LeftButton);
      QVERIFY2(dialogs_->errors.isEmpty(), c.title);
      QVERIFY(dialogs_->previewed);
      QCOMPARE(dialogs_->previewed->file, QDir::toNativeSeparators(file));
      QCOMPARE(dialogs_->previewed->format, QStringLiteral("oscam.srvid"));
      QCOMPARE(dialogs_->previewed->kept.counts,
               QStringLiteral("добавлено: 2, изменено: 1, без изменений: 0, нет на странице: 1 "
                              "(оставлены)"));
      QCOMPARE(dialogs_->previewed->pruned.counts,
               QStringLiteral("добавлено: 2, изменено: 1, без изменений: 0, нет на странице: 1 "
                              "(удалены)"));
      QVERIFY(dialogs_->previewed->kept.changes.contains(
          QStringLiteral("- 0B00:FF||Old Name|13.0E|13.0E\n+ 0B00:FF||Alpha One|")));
      QCOMPARE(read_all(file), c.after);
      QCOMPARE(status_line()->text().isEmpty(), !c.choice.has_value());
    }
    QCOMPARE(status_line()->text(),
             QStringLiteral("Обновлён файл %1: добавлено: 2, изменено: 1, без изменений: 0, нет на "
                            "странице: 1 (удалены)")
                 .arg(QDir::toNativeSeparators(file)));
  }

  // What another program writes to the file is kept: while the preview is open, and while
  // the window waits for the lock of a file written in place (one with a second name).
  void update_leaves_a_file_changed_meanwhile_data() {
    QTest::addColumn<bool>("under_lock");
    QTest::newRow("during the preview") << false;
#ifdef Q_OS_LINUX
    QTest::newRow("while the window waits for the lock") << true;
#endif
  }

  void update_leaves_a_file_changed_meanwhile() {
    QFETCH(bool, under_lock);
    const QString file = dir_->filePath(QStringLiteral("oscam.srvid"));
    const QByteArray changed = "0B00:FF||Old|x|x\n0500:1||Mine|x|x\n";
    write_all(file, "0B00:FF||Old|x|x\n");
    output()->setPlainText(QStringLiteral("0B00:FF||New|x|x\n"));
    dialogs_->update_answer = file;
    dialogs_->update_choice = false;
    std::thread other;
    if (!under_lock) {
      dialogs_->while_previewing = [&] { write_all(file, changed); };
    } else {
#ifdef Q_OS_LINUX
      std::filesystem::create_hard_link(file.toStdString(), (file + "2").toStdString());
      // Another program holds the lock, and changes the file once the window waits for it.
      dialogs_->while_previewing = [&] {
        const int holder = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_CLOEXEC);
        QVERIFY(holder >= 0 && ::flock(holder, LOCK_SH) == 0);
        other = std::thread([&, holder] {
          if (lock_is_awaited(file)) write_all(file, changed);
          ::close(holder);
        });
      };
#endif
    }
    QTest::mouseClick(update_button(), Qt::LeftButton);
    if (other.joinable()) other.join();
    dialogs_->while_previewing = nullptr;
    QCOMPARE(
        dialogs_->errors,
        QStringList{QStringLiteral("Файл %1 изменился, пока его обновляли; он оставлен как был.")
                        .arg(QDir::toNativeSeparators(file))});
    QCOMPARE(read_all(file), changed);
    QCOMPARE(QDir(dir_->path()).entryList(QDir::Files | QDir::Hidden).size(), under_lock ? 2 : 1);
    QVERIFY(status_line()->text().isEmpty());
  }

  void update_refuses_what_it_cannot_merge_and_writes_nothing_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");  // "<none>": no file
    QTest::addColumn<QStringList>("layout");
    QTest::addColumn<QString>("area");
    QTest::addColumn<QString>("error");  // %1: the file as shown
    const QStringList srvid2 = {"SrvID", ":", "CAID",        "|", "name",    "|",
                                "type",  "|", "description", "|", "provider"};
    const QString line = QStringLiteral("0B00:FF||A|x|x\n");
    QTest::newRow("lines of the other format")
        << "oscam.srvid" << QByteArray("0B00:1||B|x|x\n") << srvid2 << "FF:0B00|A|x|x\n"
        << "Слоты задают строки формата oscam.srvid2, а файл %1 читается в формате oscam.srvid: "
           "выберите шаблон oscam.srvid.";
    QTest::newRow("a line that is no entry")
        << "oscam.srvid" << QByteArray("0B00:1||B|x|x\n") << QStringList{} << line + "garbage\n"
        << "Строка 2 не запись формата oscam.srvid: garbage";
    QTest::newRow("a line without a bar, into oscam.srvid2")
        << "oscam.srvid2" << QByteArray("1:0B00|B|x|x\n") << QStringList{} << "FF:0B00 A\n"
        << "Строка 1 не запись формата oscam.srvid2: FF:0B00 A";
    QTest::newRow("no file") << "oscam.srvid" << QByteArray("<none>") << QStringList{} << line
                             << "Не удалось обновить файл %1: No such file or directory";
    QTest::newRow("not text") << "oscam.srvid" << QByteArray("0B00:1||B|x|x\n\0\n", 16)
                              << QStringList{} << line
                              << "Не удалось обновить файл %1: это не текстовый файл (в нём "
                                 "есть байт NUL)";
  }

  void update_refuses_what_it_cannot_merge_and_writes_nothing() {
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(QStringList, layout);
    QFETCH(QString, area);
    QFETCH(QString, error);
    const QString file = dir_->filePath(name);
    if (content != "<none>") write_all(file, content);
    set_layout(layout);
    output()->setPlainText(area);
    dialogs_->update_answer = file;
    QTest::mouseClick(update_button(), Qt::LeftButton);
    QCOMPARE(dialogs_->errors, QStringList{error.arg(QDir::toNativeSeparators(file))});
    QVERIFY(!dialogs_->previewed);
    QCOMPARE(read_all(file), content == "<none>" ? QByteArray("<unreadable>") : content);
    QCOMPARE(QDir(dir_->path()).entryList(QDir::Files | QDir::Hidden).size(),
             content == "<none>" ? 0 : 1);
  }

  void save_completes_only_a_name_without_a_suffix_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("saved");
    QTest::newRow("no suffix") << "oscam"
                               << "oscam.txt";
    QTest::newRow("oscam.srvid") << "oscam.srvid"
                                 << "oscam.srvid";
    QTest::newRow("oscam.srvid2") << "oscam.srvid2"
                                  << "oscam.srvid2";
    QTest::newRow("an unknown suffix") << "list.srvid"
                                       << "list.srvid";
    QTest::newRow(".txt") << "list.txt"
                          << "list.txt";
  }

  void save_completes_only_a_name_without_a_suffix() {
    QFETCH(QString, typed);
    QFETCH(QString, saved);
    output()->setPlainText(QStringLiteral("0B00:FF||A|13.0E|13.0E\n"));
    dialogs_->save_answer = dir_->filePath(typed);
    QTest::mouseClick(save_button(), Qt::LeftButton);
    QCOMPARE(dialogs_->errors, QStringList());
    QCOMPARE(QDir(dir_->path()).entryList(QDir::Files), QStringList{saved});
    QCOMPARE(read_saved(dir_->filePath(saved)), QByteArray("0B00:FF||A|13.0E|13.0E\n\n"));
    QCOMPARE(dialogs_->replace_asked, QStringList());
  }

  // The dialog saw "oscam", not "oscam.txt": replacing that file is asked first.
  void save_asks_before_replacing_a_file_the_dialog_never_saw() {
    const QString completed = dir_->filePath(QStringLiteral("oscam.txt"));
    for (const bool yes : {false, true}) {
      write_all(completed, "old\n");
      output()->setPlainText(QStringLiteral("new"));
      dialogs_->replace_answer = yes;
      dialogs_->replace_asked.clear();
      dialogs_->save_answer = dir_->filePath(QStringLiteral("oscam"));
      QTest::mouseClick(save_button(), Qt::LeftButton);
      QCOMPARE(dialogs_->replace_asked, QStringList{QDir::toNativeSeparators(completed)});
      if (yes) {
        QCOMPARE(read_saved(completed), QByteArray("new\n"));
      } else {
        QCOMPARE(read_all(completed), QByteArray("old\n"));
      }
      QCOMPARE(status_line()->text().isEmpty(), !yes);
    }
  }

  void save_offers_the_name_oscam_reads_the_layout_from_data() {
    QTest::addColumn<QStringList>("layout");
    QTest::addColumn<QString>("offered");
    QTest::newRow("srvid") << kDefaultChoices << "oscam.srvid";
    QTest::newRow("srvid2") << QStringList{"SrvID", ":", "CAID",        "|", "name",    "|",
                                           "type",  "|", "description", "|", "provider"}
                            << "oscam.srvid2";
    QTest::newRow("another layout") << QStringList{"SrvID", ":", "name"} << "";
    QTest::newRow("empty slots") << QStringList{} << "";
  }

  void save_offers_the_name_oscam_reads_the_layout_from() {
    QFETCH(QStringList, layout);
    QFETCH(QString, offered);
    set_layout(layout);
    dialogs_->save_answer.clear();
    QTest::mouseClick(save_button(), Qt::LeftButton);
    QCOMPARE(dialogs_->save_calls, 1);
    QCOMPARE(dialogs_->save_name, offered);
  }

  void generate_failures_show_the_box_and_leave_the_area_untouched_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("message");
    QTest::newRow("empty path") << QString() << QStringLiteral("HTML файл не найден");
    QTest::newRow("missing page") << kFixtures + "/missing.html"
                                  << QStringLiteral("HTML файл не найден");
    QTest::newRow("trailing space")
        << kFixtures + "/sample_13e.html " << QStringLiteral("HTML файл не найден");
    QTest::newRow("folder") << kFixtures << QStringLiteral("HTML файл не найден");
  }

  void generate_failures_show_the_box_and_leave_the_area_untouched() {
    QFETCH(QString, path);
    QFETCH(QString, message);
    output()->setPlainText(QStringLiteral("kept\n"));
    path_entry()->setText(path);
    app_->generate();
    QCOMPARE(dialogs_->errors, QStringList{message});
    QCOMPARE(output()->toPlainText(), QStringLiteral("kept\n"));
  }

  void a_path_that_can_lead_to_no_file_says_the_systems_reason_data() {
    QTest::addColumn<QString>("name");  // under the test's folder
    QTest::addColumn<QString>("reason");
#ifdef Q_OS_UNIX
    QTest::newRow("a loop of links")
        << QStringLiteral("loop.html") << QStringLiteral("Too many levels of symbolic links");
    QTest::newRow("a page taken for a folder")
        << QStringLiteral("page.html/x") << QStringLiteral("Not a directory");
    // Windows tells a name too long as a path not found, which is its "not found".
    QTest::newRow("a name too long")
        << QString(300, QLatin1Char('n')) << QStringLiteral("File name too long");
#else
    QSKIP("Windows has no words of its own for these paths");
#endif
  }

  void a_path_that_can_lead_to_no_file_says_the_systems_reason() {
    QFETCH(QString, name);
    QFETCH(QString, reason);
#ifdef Q_OS_UNIX
    QVERIFY(QFile::link(QStringLiteral("loop.html"), dir_->filePath(QStringLiteral("loop.html"))));
#endif
    QVERIFY(
        QFile::copy(kFixtures + "/sample_13e.html", dir_->filePath(QStringLiteral("page.html"))));
    const QString page = dir_->filePath(name);
    output()->setPlainText(QStringLiteral("kept\n"));
    path_entry()->setText(page);
    app_->generate();
    QCOMPARE(dialogs_->errors, QStringList{QStringLiteral("Не удалось прочитать файл %1: %2")
                                               .arg(QDir::toNativeSeparators(page), reason)});
    QCOMPARE(output()->toPlainText(), QStringLiteral("kept\n"));
  }

  // A page that exists but cannot be read names the action, the file and the reason.
  void an_unreadable_page_says_what_failed_and_where() {
#ifdef Q_OS_LINUX
    const QString page = dir_->filePath(QStringLiteral("locked.html"));
    QVERIFY(QFile::copy(kFixtures + "/sample_13e.html", page));
    QVERIFY(QFile::setPermissions(page, QFileDevice::WriteOwner));
    output()->setPlainText(QStringLiteral("kept\n"));
    path_entry()->setText(page);
    // Root reads any file: the check runs with the file rights of nobody, who may look
    // into the test's folder.
    const bool as_root = geteuid() == 0;
    QVERIFY(QFile::setPermissions(dir_->path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                    QFileDevice::ExeOwner | QFileDevice::ExeGroup |
                                                    QFileDevice::ExeOther));
    if (as_root) setfsuid(65534);
    app_->generate();
    if (as_root) setfsuid(0);
    QCOMPARE(
        dialogs_->errors,
        QStringList{QStringLiteral("Не удалось прочитать файл %1: Permission denied").arg(page)});
    QCOMPARE(output()->toPlainText(), QStringLiteral("kept\n"));

    // Behind a folder the user may not enter, a page is not found, as the window's rule
    // has it (the converter names the system's reason instead).
    dialogs_->errors.clear();
    QVERIFY(QFile::setPermissions(
        dir_->path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    if (as_root) setfsuid(65534);
    app_->generate();
    if (as_root) setfsuid(0);
    QCOMPARE(dialogs_->errors, QStringList{QStringLiteral("HTML файл не найден")});
    QCOMPARE(output()->toPlainText(), QStringLiteral("kept\n"));
#else
    QSKIP("needs Unix file rights");
#endif
  }

  void a_page_without_channel_tables_empties_the_area_silently() {
    output()->setPlainText(QStringLiteral("old\n"));
    path_entry()->setText(kFixtures + "/no_channel_tables.html");
    app_->generate();
    QCOMPARE(dialogs_->errors, QStringList());
    QCOMPARE(output()->toPlainText(), QString());
  }

  void generating_twice_shows_only_the_second_lines_with_the_layout_of_the_click() {
    set_layout({QStringLiteral("CAID"), QStringLiteral("@"), QStringLiteral("SrvID")});
    path_entry()->setText(kFixtures + "/sample_13e.html");
    caid_entry()->setText(QStringLiteral("0500"));
    app_->generate();
    caid_entry()->setText(QStringLiteral("0600"));  // affects only the next Generate
    QCOMPARE(output()->toPlainText(), QStringLiteral("0500@FF\n0500@400\n0500@0\n"));
    symbol(7)->setText(QStringLiteral("#"));
    slot_menu(3)->setCurrentText(QStringLiteral("symbol8"));
    app_->generate();
    QCOMPARE(output()->toPlainText(), QStringLiteral("0600@FF#\n0600@400#\n0600@0#\n"));
  }

  void slots_left_empty_give_one_empty_line_per_record() {
    path_entry()->setText(kFixtures + "/sample_13e.html");
    app_->generate();
    QCOMPARE(output()->toPlainText(), QStringLiteral("\n\n\n"));
  }

  void browse_replaces_the_path_and_cancel_keeps_it() {
    path_entry()->setText(QStringLiteral("typed.html"));
    dialogs_->open_answer = QString();
    QTest::mouseClick(browse_button(), Qt::LeftButton);
    QCOMPARE(dialogs_->open_calls, 1);
    QCOMPARE(path_entry()->text(), QStringLiteral("typed.html"));
    dialogs_->open_answer = QStringLiteral("/pages/Каналы 13E.html");
    app_->browse_html();
    // Shown with the platform's separators; Qt's dialogs answer with "/" everywhere.
#ifdef Q_OS_WIN
    QCOMPARE(path_entry()->text(), QStringLiteral("\\pages\\Каналы 13E.html"));
#else
    QCOMPARE(path_entry()->text(), QStringLiteral("/pages/Каналы 13E.html"));
#endif
  }

  // Explorer's "Copy as path" puts the path in double quotes, which Windows names cannot
  // hold; elsewhere a quote can be part of a name and the path stays as typed.
  void quotes_around_a_path_are_dropped_only_where_names_cannot_hold_them_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("windows");
    QTest::addColumn<QString>("elsewhere");
    const QString page = QStringLiteral("C:\\LyngSat\\13E page.html");
    QTest::newRow("copied as path") << '"' + page + '"' << page << '"' + page + '"';
    QTest::newRow("plain") << page << page << page;
    QTest::newRow("one pair only")
        << "\"\"" + page + "\"\"" << '"' + page + '"' << "\"\"" + page + "\"\"";
    QTest::newRow("a quote at one end") << '"' + page << '"' + page << '"' + page;
    QTest::newRow("quotes then a space")
        << '"' + page + "\" " << '"' + page + "\" " << '"' + page + "\" ";
    QTest::newRow("just the quotes") << "\"\""
                                     << ""
                                     << "\"\"";
    QTest::newRow("a lone quote") << "\""
                                  << "\""
                                  << "\"";
  }

  void quotes_around_a_path_are_dropped_only_where_names_cannot_hold_them() {
    QFETCH(QString, typed);
    QFETCH(QString, windows);
    QFETCH(QString, elsewhere);
    QCOMPARE(varrowby::page_path(typed, true), windows);
    QCOMPARE(varrowby::page_path(typed, false), elsewhere);
  }

  void generate_reads_a_page_copied_as_path_on_windows() {
    set_layout(kDefaultChoices);
    path_entry()->setText('"' + QDir::toNativeSeparators(kFixtures + "/sample_13e.html") + '"');
    app_->generate();
    if (varrowby::kWindowsNames) {
      QCOMPARE(dialogs_->errors, QStringList());
      QCOMPARE(output()->toPlainText(), kSampleLines);
    } else {
      QCOMPARE(dialogs_->errors, QStringList{QStringLiteral("HTML файл не найден")});
    }
  }

  void drops_fill_the_path_and_never_the_inputs_data() {
    QTest::addColumn<QString>("target");
    QTest::addColumn<QStringList>("urls");
    QTest::addColumn<QString>("text");  // plain text dragged instead, when there are no URLs
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("path");  // the path entry afterwards
    const QStringList targets = {"path",     "caid", "symbol", "slot",  "browse",
                                 "generate", "save", "label",  "output"};
    const QStringList page = {QStringLiteral("/pages/Каналы 13E.html")};
    for (const QString& target : targets) {
      const QByteArray t = target.toUtf8();
      QTest::newRow(t + ": one page") << target << page << QString() << true << page.first();
      QTest::newRow(t + ": an .HTM page") << target << QStringList{QStringLiteral("/p/13E.HTM")}
                                          << QString() << true << QStringLiteral("/p/13E.HTM");
      QTest::newRow(t + ": a text file") << target << QStringList{QStringLiteral("/p/list.txt")}
                                         << QString() << false << QString();
      QTest::newRow(t + ": two pages")
          << target << QStringList{QStringLiteral("/p/a.html"), QStringLiteral("/p/b.html")}
          << QString() << false << QString();
      QTest::newRow(t + ": a web address")
          << target << QStringList{QStringLiteral("https://example.org/13E.html")} << QString()
          << false << QString();
    }
  }

  // Every drop of one page anywhere fills the path entry and nothing else; every other
  // drop of files or addresses is refused everywhere.
  void drops_fill_the_path_and_never_the_inputs() {
    QFETCH(QString, target);
    QFETCH(QStringList, urls);
    QFETCH(bool, accepted);
    QFETCH(QString, path);
    root_->show();
    QVERIFY(QTest::qWaitForWindowExposed(root_.get()));
    output()->setPlainText(QStringLiteral("kept"));
    QMimeData mime;
    QList<QUrl> list;
    for (const QString& url : urls)
      list << (url.startsWith(QLatin1Char('/')) ? QUrl::fromLocalFile(url) : QUrl(url));
    mime.setUrls(list);
    mime.setText(urls.join(QLatin1Char('\n')));  // file managers send the paths as text too
    QCOMPARE(drag_and_drop(widget_named(target), mime), accepted);
    QCOMPARE(path_entry()->text(), path);
    QCOMPARE(caid_entry()->text(), QStringLiteral("0B00"));
    QCOMPARE(symbol(0)->text(), QString());
    QCOMPARE(slot_menu(0)->currentText(), QString());
    QCOMPARE(output()->toPlainText(), QStringLiteral("kept"));
  }

  void plain_text_still_drops_into_the_entries_and_the_area_data() {
    QTest::addColumn<QString>("target");
    QTest::newRow("path") << QStringLiteral("path");
    QTest::newRow("caid") << QStringLiteral("caid");
    QTest::newRow("symbol") << QStringLiteral("symbol");
    QTest::newRow("output") << QStringLiteral("output");
  }

  void plain_text_still_drops_into_the_entries_and_the_area() {
    QFETCH(QString, target);
    root_->show();
    QVERIFY(QTest::qWaitForWindowExposed(root_.get()));
    QMimeData mime;
    mime.setText(QStringLiteral("dropped.html"));
    QVERIFY(drag_and_drop(widget_named(target), mime));
    const QString all =
        path_entry()->text() + caid_entry()->text() + symbol(0)->text() + output()->toPlainText();
    QCOMPARE(all.count(QStringLiteral("dropped.html")), 1);
  }

  void save_writes_the_area_and_one_more_line_break_data() {
    QTest::addColumn<QString>("area");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("never filled") << QString() << QByteArray("\n");
    QTest::newRow("generated lines") << QStringLiteral("a|13.0°E\nb\n")
                                     << QByteArray(
                                            "a|13.0\xC2\xB0"
                                            "E\nb\n\n");
    QTest::newRow("last line without a break")
        << QStringLiteral("a\nedited") << QByteArray("a\nedited\n");
    QTest::newRow("no-break space stays") << QStringLiteral("a\u00A0b")
                                          << QByteArray(
                                                 "a\xC2\xA0"
                                                 "b\n");
    QTest::newRow("line separator stays") << QStringLiteral("a\u2028b")
                                          << QByteArray(
                                                 "a\xE2\x80\xA8"
                                                 "b\n");
  }

  void save_writes_the_area_and_one_more_line_break() {
    QFETCH(QString, area);
    QFETCH(QByteArray, bytes);
    const QString path = dir_->filePath(QStringLiteral("oscam.srvid.txt"));
    write_all(path, QByteArray("an older and longer content\n"));
    output()->setPlainText(area);
    dialogs_->save_answer = path;
    QTest::mouseClick(save_button(), Qt::LeftButton);
    QCOMPARE(dialogs_->errors, QStringList());
    QCOMPARE(read_saved(path), bytes);
  }

  void save_after_generate_and_edits_by_hand() {
    set_layout(kDefaultChoices);
    path_entry()->setText(kFixtures + "/sample_13e.html");
    app_->generate();
    output()->moveCursor(QTextCursor::End);
    QTest::keyClicks(output(), "0B00:1||Hand|x|x");
    const QString path = dir_->filePath(QStringLiteral("Каналы.txt"));
    dialogs_->save_answer = path;
    app_->save_to_file();
    QCOMPARE(QString::fromUtf8(read_saved(path)), kSampleLines + "0B00:1||Hand|x|x\n");
  }

  // A symbol's text is saved as its own bytes, as the converter writes it; a paragraph
  // separator is the one exception: the area shows it as a new line, and saves that.
  void a_symbol_is_saved_as_the_area_shows_it_data() {
    QTest::addColumn<QString>("symbol");
    QTest::addColumn<QByteArray>("saved");  // what a line holds of the symbol
    QTest::newRow("line separator") << QStringLiteral("x\u2028y") << QByteArray("x\xE2\x80\xA8y");
    QTest::newRow("no-break space") << QStringLiteral("x\u00A0y") << QByteArray("x\xC2\xA0y");
    QTest::newRow("paragraph separator") << QStringLiteral("x\u2029y") << QByteArray("x\ny");
  }

  void a_symbol_is_saved_as_the_area_shows_it() {
    QFETCH(QString, symbol);
    QFETCH(QByteArray, saved);
    set_layout({QStringLiteral("CAID"), QStringLiteral("symbol8"), QStringLiteral("SrvID")});
    path_entry()->setText(kFixtures + "/sample_13e.html");
    caid_entry()->setText(QStringLiteral("0500"));
    this->symbol(7)->setText(symbol);
    app_->generate();
    const QString path = dir_->filePath(QStringLiteral("oscam.srvid"));
    dialogs_->save_answer = path;
    app_->save_to_file();
    QCOMPARE(dialogs_->errors, QStringList());
    QCOMPARE(read_saved(path), "0500" + saved + "FF\n0500" + saved + "400\n0500" + saved + "0\n\n");
  }

  void save_keeps_the_permissions_of_a_replaced_file() {
    const QString path = dir_->filePath(QStringLiteral("private.txt"));
    write_all(path, QByteArray("old\n"));
    const auto owner_only = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    QVERIFY(QFile::setPermissions(path, owner_only));
    output()->setPlainText(QStringLiteral("new"));
    dialogs_->save_answer = path;
    app_->save_to_file();
    QCOMPARE(read_saved(path), QByteArray("new\n"));
#ifdef Q_OS_UNIX  // Windows has no group and other permissions to keep
    QCOMPARE(QFile::permissions(path) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
             owner_only);
#endif
  }

  // A copy in place that fails half-way says so, and where the whole text is kept.
  void failed_copy_in_place_says_where_the_whole_text_is() {
#ifdef Q_OS_LINUX
    if (::geteuid() != 0) QSKIP("mounting a small file system needs root");
    const QString small = dir_->filePath(QStringLiteral("small"));
    QVERIFY(QDir().mkpath(small));
    if (::mount("varrowby-test", small.toUtf8().constData(), "tmpfs", 0, "size=1m") != 0) {
      QSKIP("no tmpfs here");
    }
    // 100 KB of old text with a second name, 600 KB of new text beside it: the copy
    // needs 500 KB more than the 300 KB left.
    const QString path = small + QStringLiteral("/one.txt");
    write_all(path, QByteArray(100 << 10, 'o'));
    QVERIFY(::link(path.toUtf8().constData(),
                   (small + QStringLiteral("/two.txt")).toUtf8().constData()) == 0);
    const QString text(600 << 10, QLatin1Char('n'));
    output()->setPlainText(text);
    dialogs_->save_answer = path;
    app_->save_to_file();
    const QStringList kept =
        QDir(small).entryList({QStringLiteral(".one.txt.varrowby-*")}, QDir::Files | QDir::Hidden);
    const QByteArray whole = kept.size() == 1 ? read_all(small + '/' + kept.first()) : QByteArray();
    ::umount2(small.toUtf8().constData(), MNT_DETACH);
    QCOMPARE(kept.size(), 1);
    QCOMPARE(dialogs_->errors,
             QStringList{QStringLiteral("Не удалось сохранить файл %1: No space left on device\n"
                                        "Файл записан частично; полная копия сохранена в %2")
                             .arg(path, small + '/' + kept.first())});
    QCOMPARE(whole, (text + '\n').toUtf8());
#else
    QSKIP("a small file system is mounted on Linux only");
#endif
  }

  void cancelled_save_writes_nothing() {
    const QString path = dir_->filePath(QStringLiteral("keep.txt"));
    write_all(path, QByteArray("keep\n"));
    output()->setPlainText(QStringLiteral("new"));
    dialogs_->save_answer = QString();
    app_->save_to_file();
    QCOMPARE(dialogs_->save_calls, 1);
    QCOMPARE(read_all(path), QByteArray("keep\n"));
    QCOMPARE(QDir(dir_->path()).entryList(QDir::Files), QStringList{QStringLiteral("keep.txt")});
  }

  void failed_save_reports_the_system_text_and_keeps_the_old_file() {
    const QString path = dir_->filePath(QStringLiteral("old.txt"));
    write_all(path, QByteArray("old\n"));
#ifdef Q_OS_UNIX
    output()->setPlainText(QString(100000, QLatin1Char('x')));
    dialogs_->save_answer = path;
    // A file size limit makes the write fail even for root.
    rlimit old_limit{};
    getrlimit(RLIMIT_FSIZE, &old_limit);
    const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old_limit;
    small.rlim_cur = 4096;
    setrlimit(RLIMIT_FSIZE, &small);
    app_->save_to_file();
    setrlimit(RLIMIT_FSIZE, &old_limit);
    std::signal(SIGXFSZ, old_handler);
    QCOMPARE(dialogs_->errors,
             QStringList{QStringLiteral("Не удалось сохранить файл %1: File too large").arg(path)});
    QCOMPARE(read_all(path), QByteArray("old\n"));
    QCOMPARE(output()->toPlainText().size(), 100000);
    QCOMPARE(QDir(dir_->path()).entryList(QDir::Files), QStringList{QStringLiteral("old.txt")});
    dialogs_->errors.clear();
#endif

    dialogs_->save_answer = dir_->filePath(QStringLiteral("old.txt/inside.txt"));
    app_->save_to_file();
    QCOMPARE(dialogs_->errors.size(), 1);
    QVERIFY2(dialogs_->errors.first().startsWith(
                 QStringLiteral("Не удалось сохранить файл %1: ")
                     .arg(QDir::toNativeSeparators(dialogs_->save_answer))),
             qPrintable(dialogs_->errors.first()));
    QCOMPARE(read_all(path), QByteArray("old\n"));
  }

  // A FIFO that no program reads would make Save wait for ever; a device or a FIFO is
  // no text file to keep, so Save refuses them, and a FIFO's reader sees no bytes.
  void save_refuses_what_is_no_regular_file_without_waiting_data() {
    QTest::addColumn<QString>("name");  // under the test's folder, or absolute
#ifdef Q_OS_UNIX
    QTest::newRow("a FIFO that no program reads") << QStringLiteral("fifo");
    QTest::newRow("a link to that FIFO") << QStringLiteral("fifo.lnk");
    QTest::newRow("a device") << QStringLiteral("/dev/null");
#endif
  }

  void save_refuses_what_is_no_regular_file_without_waiting() {
#ifdef Q_OS_UNIX
    QFETCH(QString, name);
    const QString fifo = dir_->filePath(QStringLiteral("fifo"));
    QCOMPARE(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QVERIFY(QFile::link(fifo, dir_->filePath(QStringLiteral("fifo.lnk"))));
    output()->setPlainText(QStringLiteral("lines"));
    dialogs_->save_answer = QDir(dir_->path()).filePath(name);
    app_->save_to_file();
    QCOMPARE(dialogs_->errors, QStringList{QStringLiteral("Не удалось сохранить файл %1: не "
                                                          "обычный файл")
                                               .arg(dialogs_->save_answer)});
    QVERIFY(QFileInfo(fifo).isFile() == false);
    QCOMPARE(QDir(dir_->path())
                 .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
             (QStringList{QStringLiteral("fifo"), QStringLiteral("fifo.lnk")}));
#else
    QSKIP("no FIFOs here");
#endif
  }

  // Runs the Save action as `user`, in a child process that takes on the user, and
  // takes the error boxes it showed back into dialogs_.
  void save_as(const varrowby::output_cases::User& user) {
#ifdef Q_OS_UNIX
    const std::optional<std::string> errors = varrowby::output_cases::in_child_as(user, [this] {
      app_->save_to_file();
      return dialogs_->errors.join(QLatin1Char('\n')).toStdString();
    });
    QVERIFY2(errors, "the child that saved failed");
    if (!errors->empty()) {
      dialogs_->errors = QString::fromStdString(*errors).split(QLatin1Char('\n'));
    }
#else
    Q_UNUSED(user);
    QSKIP("no other users here");
#endif
  }

  // The same output names as the converter's --output, with the same outcome.
  void save_treats_names_as_the_shell_would_but_safely_data() {
    QTest::addColumn<int>("index");  // of output_cases::all()
    const std::vector<varrowby::output_cases::Case> all = varrowby::output_cases::all();
    for (std::size_t i = 0; i < all.size(); ++i) {
      QTest::newRow(all[i].title.c_str()) << static_cast<int>(i);
    }
  }

  void save_treats_names_as_the_shell_would_but_safely() {
    namespace cases = varrowby::output_cases;
    QFETCH(int, index);
    const cases::Case c = cases::all()[static_cast<std::size_t>(index)];
    std::string line = cases::kOutputLines;
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    const std::filesystem::path dir = std::filesystem::path(dir_->path().toStdString()) / "case";
    std::filesystem::create_directories(dir);
    // See save_refuses_what_is_no_regular_file_without_waiting.
    if (c.stream) QSKIP("Save writes regular files only");
    const cases::Prepared p = c.prepare(dir);
    if (!p.skip_reason.empty()) QSKIP(p.skip_reason.c_str());
    output()->setPlainText(QString::fromStdString(line));
    dialogs_->save_answer = QString::fromStdString(p.name);
    if (p.user) {
      QVERIFY(QFile::setPermissions(
          dir_->path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                            QFileDevice::ExeGroup | QFileDevice::ExeOther));
      save_as(*p.user);
    } else {
      app_->save_to_file();
    }
    const QStringList expected =
        p.error.empty() ? QStringList()
                        : QStringList{QStringLiteral("Не удалось сохранить файл %1: %2")
                                          .arg(QDir::toNativeSeparators(dialogs_->save_answer),
                                               QString::fromStdString(p.error))};
    QCOMPARE(dialogs_->errors, expected);
    QCOMPARE(QString::fromStdString(c.check(dir) + cases::leftovers(dir)), QString());
  }

  void generate_refuses_a_result_larger_than_the_area_holds_data() {
    QTest::addColumn<int>("levels");
    QTest::addColumn<bool>("by_bytes");  // refused for its bytes, not its lines
    QTest::newRow("more lines than the bound") << 1500 << false;  // 2.2 million lines
    QTest::newRow("more bytes than the bound") << 600 << true;    // 360,000 long lines
  }

  void generate_refuses_a_result_larger_than_the_area_holds() {
    QFETCH(int, levels);
    QFETCH(bool, by_bytes);
    const QString path = dir_->filePath(QStringLiteral("nested.html"));
    write_all(path, QByteArray::fromStdString(varrowby::test::nested_tables_page(levels)));
    const varrowby::Document doc = varrowby::parse_html(
        varrowby::test::read_file(path.toStdString()), varrowby::TreeDetail::channels);
    const std::uint64_t lines = varrowby::PageChannels(doc).count();
    set_layout(kDefaultChoices);
    output()->setPlainText(QStringLiteral("kept\n"));
    path_entry()->setText(path);
    app_->generate();
    QCOMPARE(dialogs_->errors.size(), 1);
    // The figure named is the one over the bound: the lines, or the text's size.
    QString over = QStringLiteral("строк: %1;").arg(lines);
    if (by_bytes) {
      std::uint64_t bytes = 0;
      varrowby::LineBlocks counted(
          varrowby::LineLayout("0B00", {}, varrowby::default_slots(), "\n"),
          [&bytes](std::string& block) {
            bytes += block.size();
            block.clear();
            return true;
          });
      QVERIFY(varrowby::convert_page_file(path.toStdString(), counted).complete &&
              counted.finish());
      QVERIFY(lines <= 500000 && bytes > (std::uint64_t{64} << 20));
      over = QStringLiteral("текста: %1 МБ;").arg((bytes + (1u << 20) - 1) >> 20);
    }
    QVERIFY2(dialogs_->errors.first().contains(over) &&
                 dialogs_->errors.first().contains(QStringLiteral("varrowby-cli")),
             qPrintable(dialogs_->errors.first()));
    QCOMPARE(output()->toPlainText(), QStringLiteral("kept\n"));
  }

  // In the area, on a button and on a slot menu, Undo and Redo walk the area's one history,
  // in which each Generate is a step among the typing.
  void undo_and_redo_walk_the_areas_history_data() {
    // the widget that has the focus for the keys
    add_redo_rows("where", {"output", "generate", "slot"});
  }

  void undo_and_redo_walk_the_areas_history() {
    QFETCH(QString, where);
    QFETCH(QKeySequence, redo);
    QVERIFY(shown_active(root_.get()));
    set_layout(kDefaultChoices);
    path_entry()->setText(kFixtures + "/sample_13e.html");
    output()->setFocus();
    QTest::keyClicks(output(), "typed by hand");
    QTest::mouseClick(generate_button(), Qt::LeftButton);
    QCOMPARE(output()->toPlainText(), kSampleLines);
    output()->moveCursor(QTextCursor::End);
    QTest::keyClicks(output(), "abc");
    QWidget* keys = where == "output" ? static_cast<QWidget*>(output()) : widget_named(where);
    keys->setFocus();
    const QStringList steps = {QString(), QStringLiteral("typed by hand"), kSampleLines,
                               kSampleLines + "abc"};
    const QKeySequence undo(QKeySequence::Undo);
    for (qsizetype k = steps.size() - 1; k-- > 0;) {
      QTest::keySequence(keys, undo);
      QCOMPARE(output()->toPlainText(), steps[k]);
    }
    QTest::keySequence(keys, undo);  // nothing older: the text stays
    QCOMPARE(output()->toPlainText(), QString());
    for (qsizetype k = 1; k < steps.size(); ++k) {
      QTest::keySequence(keys, redo);
      QCOMPARE(output()->toPlainText(), steps[k]);
    }
    QTest::keySequence(keys, undo);
    QTest::keySequence(keys, undo);
    output()->setFocus();
    QTest::keyClicks(output(), "!");  // a new edit after Undo: Redo has nothing left
    keys->setFocus();
    QTest::keySequence(keys, redo);
    QCOMPARE(output()->toPlainText(), QStringLiteral("typed by hand!"));
  }

  // In an entry, every key of Redo redoes that entry's typing and leaves the area alone.
  void redo_in_an_entry_redoes_its_typing_data() {
    add_redo_rows("entry", {"caid", "path", "symbol8"});
  }

  void redo_in_an_entry_redoes_its_typing() {
    QFETCH(QString, entry);
    QFETCH(QKeySequence, redo);
    QVERIFY(shown_active(root_.get()));
    set_layout(kDefaultChoices);
    path_entry()->setText(kFixtures + "/sample_13e.html");
    app_->generate();
    path_entry()->setText(kFixtures + "/nested_channel_tables.html");
    app_->generate();
    QTest::keySequence(output(), QKeySequence::Undo);
    QCOMPARE(output()->toPlainText(), kSampleLines);
    auto* line = qobject_cast<QLineEdit*>(widget_named(entry));
    const QString before = line->text();
    line->setFocus();
    QTest::keyClick(line, Qt::Key_End);
    QTest::keyClicks(line, "X");
    QTest::keySequence(line, QKeySequence::Undo);
    QCOMPARE(line->text(), before);
    QTest::keySequence(line, redo);
    QCOMPARE(line->text(), before + "X");
    QCOMPARE(output()->toPlainText(), kSampleLines);
  }

  // Whichever key runs Generate, the keys of Undo and Redo that follow take back and repeat
  // that Generate, not the typing in the entry where the keys were pressed.
  void undo_reaches_a_generate_run_from_the_keyboard_data() {
    QTest::addColumn<QString>("from");  // the entry that has the focus
    QTest::addColumn<QKeySequence>("keys");
    QTest::newRow("Return in the path") << "path" << QKeySequence(Qt::Key_Return);
    QTest::newRow("Ctrl+Enter in the path") << "path" << QKeySequence(Qt::CTRL | Qt::Key_Return);
    QTest::newRow("Ctrl+Enter in the CAID") << "caid" << QKeySequence(Qt::CTRL | Qt::Key_Enter);
    QTest::newRow("Alt+O in a symbol") << "symbol" << QKeySequence(Qt::ALT | Qt::Key_O);
  }

  void undo_reaches_a_generate_run_from_the_keyboard() {
    QFETCH(QString, from);
    QFETCH(QKeySequence, keys);
    QVERIFY(shown_active(root_.get()));
    set_layout(kDefaultChoices);
    path_entry()->setText(kFixtures + "/sample_13e.html");
    app_->generate();
    QCOMPARE(output()->toPlainText(), kSampleLines);
    const QString page_b = kFixtures + "/nested_channel_tables.html";
    path_entry()->clear();
    path_entry()->setFocus();
    QTest::keyClicks(path_entry(), page_b);  // typed, so the entry has its own Undo
    widget_named(from)->setFocus();
    QTest::keySequence(QApplication::focusWidget(), keys);
    QTRY_VERIFY(output()->toPlainText().startsWith("0B00:2||Outer Three|0.8°W|0.8°W\n"));
    const QString lines_b = output()->toPlainText();
    QTest::keySequence(QApplication::focusWidget(), QKeySequence::Undo);
    QCOMPARE(output()->toPlainText(), kSampleLines);
    QCOMPARE(path_entry()->text(), page_b);
    QTest::keySequence(QApplication::focusWidget(), QKeySequence(Qt::CTRL | Qt::Key_Y));
    QCOMPARE(output()->toPlainText(), lines_b);
  }

  void keys_press_buttons_and_move_on() {
    QVERIFY(shown_active(root_.get()));
    // Typing at once goes to the path entry.
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(path_entry()));
    path_entry()->setText(kFixtures + "/sample_13e.html");
    QTest::keyClick(path_entry(), Qt::Key_Return);  // Return in the path generates
    QCOMPARE(output()->toPlainText(), QStringLiteral("\n\n\n"));
    output()->clear();
    generate_button()->setFocus();
    QTest::keyClick(generate_button(), Qt::Key_Enter, Qt::KeypadModifier);
    QCOMPARE(output()->toPlainText(), QStringLiteral("\n\n\n"));
    browse_button()->setFocus();
    QTest::keyClick(browse_button(), Qt::Key_Return);
    QCOMPARE(dialogs_->open_calls, 1);
    save_button()->setFocus();
    QTest::keyClick(save_button(), Qt::Key_Return);
    QCOMPARE(dialogs_->save_calls, 1);

    output()->setFocus();
    QTest::keyClick(output(), Qt::Key_Tab);  // no tab character: the focus moves on
    QCOMPARE(output()->toPlainText(), QStringLiteral("\n\n\n"));
    QVERIFY(!output()->hasFocus());
  }

  void mnemonics_reach_the_inputs_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("focused");
    QTest::newRow("Alt+H") << int(Qt::Key_H) << QStringLiteral("path");
    QTest::newRow("Alt+C") << int(Qt::Key_C) << QStringLiteral("caid");
    QTest::newRow("Alt+1") << int(Qt::Key_1) << QStringLiteral("symbol");
    QTest::newRow("Alt+8") << int(Qt::Key_8) << QStringLiteral("symbol8");
    QTest::newRow("Alt+Ш") << int(0x0428) << QStringLiteral("layout");
  }

  void mnemonics_reach_the_inputs() {
    QFETCH(int, key);
    QFETCH(QString, focused);
    QVERIFY(shown_active(root_.get()));
    output()->setFocus();
    if (key < 0x80) {
      QTest::keyClick(output(), Qt::Key(key), Qt::AltModifier);
    } else {
      // A letter beyond ASCII, as a keyboard of its script types it.
      const QString text(QChar(key).toLower());
      QTest::sendKeyEvent(QTest::Press, output(), Qt::Key(key), text, Qt::AltModifier);
      QTest::sendKeyEvent(QTest::Release, output(), Qt::Key(key), text, Qt::AltModifier);
    }
    QTRY_COMPARE(QApplication::focusWidget(), widget_named(focused));
  }

  void mnemonics_press_buttons() {
    QVERIFY(shown_active(root_.get()));
    path_entry()->setText(kFixtures + "/sample_13e.html");
    QTest::keyClick(caid_entry(), Qt::Key_B, Qt::AltModifier);
    QTRY_COMPARE(dialogs_->open_calls, 1);
    QTest::keyClick(caid_entry(), Qt::Key_O, Qt::AltModifier);
    QTRY_COMPARE(output()->toPlainText(), QStringLiteral("\n\n\n"));
  }

  void generate_shows_the_busy_cursor_and_no_box_under_it() {
    bool busy_while_filling = false;
    connect(output()->document(), &QTextDocument::contentsChanged, this, [&] {
      busy_while_filling = QApplication::overrideCursor() &&
                           QApplication::overrideCursor()->shape() == Qt::WaitCursor;
    });
    path_entry()->setText(kFixtures + "/sample_13e.html");
    app_->generate();
    QVERIFY(busy_while_filling);
    QVERIFY(!QApplication::overrideCursor());
    path_entry()->setText(kFixtures + "/missing.html");
    app_->generate();
    QCOMPARE(dialogs_->errors.size(), 1);
    QVERIFY(!dialogs_->busy_at_error);
    QVERIFY(!QApplication::overrideCursor());
  }

  void browse_and_save_each_remember_their_own_folder() {
    QCOMPARE(dialogs_->open_folder, QString());
    app_->browse_html();
    QCOMPARE(dialogs_->open_folder, QDir::currentPath());
    dialogs_->open_answer = dir_->filePath(QStringLiteral("pages/13E.html"));
    app_->browse_html();
    dialogs_->open_answer = QString();  // a cancelled dialog keeps the folder
    app_->browse_html();
    app_->browse_html();
    QCOMPARE(dialogs_->open_folder, dir_->filePath(QStringLiteral("pages")));

    app_->save_to_file();
    QCOMPARE(dialogs_->save_folder, QDir::currentPath());
    dialogs_->save_answer = dir_->filePath(QStringLiteral("out.txt"));
    app_->save_to_file();
    app_->save_to_file();
    QCOMPARE(dialogs_->save_folder, dir_->path());
    app_->browse_html();
    QCOMPARE(dialogs_->open_folder, dir_->filePath(QStringLiteral("pages")));
  }

  // The program takes no options: Qt must not see them either. With the window's own
  // arguments honoured, "-platform" would ask for a plugin that does not exist and abort.
  // Ignored, the window comes up on the offscreen plugin that the environment names, which
  // shows in the libraries the process has loaded.
  void the_window_reads_no_command_line() {
#ifndef Q_OS_LINUX
    QSKIP("watches the window load its platform plugin, which a static Qt has built in");
#endif
    QProcess window;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    window.setProcessEnvironment(env);
    window.setProcessChannelMode(QProcess::MergedChannels);
    window.start(QStringLiteral(VARROWBY_WINDOW),
                 {QStringLiteral("-platform"), QStringLiteral("no-such-platform"),
                  QStringLiteral("-qwindowtitle"), QStringLiteral("Hacked")});
    QVERIFY(window.waitForStarted());
    const QString maps = QStringLiteral("/proc/%1/maps").arg(window.processId());
    const QDeadlineTimer deadline(30000);
    bool loaded = false;
    while (!loaded && !deadline.hasExpired() && !window.waitForFinished(20)) {
      QFile file(maps);
      loaded = file.open(QIODevice::ReadOnly) && file.readAll().contains("/libqoffscreen.so");
    }
    const QByteArray said = window.readAll();
    QVERIFY2(loaded, said.right(2000).constData());
    QCOMPARE(window.state(), QProcess::Running);
    window.kill();
    window.waitForFinished();
    QVERIFY2(!said.contains("no-such-platform"), said.constData());
  }

  // Without room for its threads the window says so and ends before its event loop; it
  // never aborts. Root is held to no limit of processes: the window then runs as nobody.
  void no_room_for_its_threads_is_said_before_the_window_starts() {
#ifndef Q_OS_LINUX
    QSKIP("limits processes with ulimit -u");
#elif defined(__SANITIZE_ADDRESS__)
    QSKIP("LeakSanitizer needs a thread of its own at exit, which the limit refuses");
#else
    if (QStandardPaths::findExecutable(QStringLiteral("bash")).isEmpty() ||
        (geteuid() == 0 && QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty())) {
      QSKIP("needs bash, and setpriv when run as root");
    }
    // A copy that nobody can reach, wherever the build lies.
    const QString program = dir_->filePath(QStringLiteral("varrowby"));
    QVERIFY(QFile::copy(QStringLiteral(VARROWBY_WINDOW), program));
    QVERIFY(QFile::setPermissions(dir_->path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                    QFileDevice::ExeOwner | QFileDevice::ExeGroup |
                                                    QFileDevice::ExeOther));
    QStringList command{QStringLiteral("-c"), QStringLiteral("ulimit -u 1; exec \"$@\""),
                        QStringLiteral("bash")};
    // A user of its own, whom no other test runs as: a limit of processes counts all of
    // the user's processes, and the other tests' would make the start itself fail.
    if (geteuid() == 0) {
      command << QStringLiteral("setpriv") << QStringLiteral("--reuid=65531")
              << QStringLiteral("--regid=65531") << QStringLiteral("--clear-groups");
    }
    command << program;
    QProcess window;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("TMPDIR"), dir_->path());
    window.setProcessEnvironment(env);
    window.start(QStringLiteral("bash"), command);
    QVERIFY(window.waitForStarted());
    const bool ended = window.waitForFinished(30000);
    if (!ended) window.kill();
    QVERIFY2(ended, "the window started");
    QCOMPARE(window.exitStatus(), QProcess::NormalExit);
    QCOMPARE(window.exitCode(), 1);
    QCOMPARE(window.readAllStandardError(),
             QByteArray("varrowby: out of memory: the window cannot start\n"));
#endif
  }

  void shortcuts_run_the_actions() {
    root_->show();
    QVERIFY(QTest::qWaitForWindowExposed(root_.get()));
    dialogs_->open_answer = QString();
    QTest::keyClick(root_.get(), Qt::Key_O, Qt::ControlModifier);
    QCOMPARE(dialogs_->open_calls, 1);
    path_entry()->setText(kFixtures + "/sample_13e.html");
    output()->setFocus();
    QTest::keyClick(output(), Qt::Key_Return, Qt::ControlModifier);
    QCOMPARE(output()->toPlainText(), QStringLiteral("\n\n\n"));
    QTest::keyClick(root_.get(), Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(dialogs_->save_calls, 1);
    QTest::keyClick(root_.get(), Qt::Key_U, Qt::ControlModifier);
    QCOMPARE(dialogs_->update_calls, 1);
    QCOMPARE(update_button()->toolTip(),
             QKeySequence(Qt::CTRL | Qt::Key_U).toString(QKeySequence::NativeText));
    // Each button names its key as the README does, from the key itself.
    QCOMPARE(browse_button()->toolTip(),
             QKeySequence(Qt::CTRL | Qt::Key_O).toString(QKeySequence::NativeText));
    QCOMPARE(generate_button()->toolTip(),
             QKeySequence(Qt::CTRL | Qt::Key_Enter).toString(QKeySequence::NativeText));
    QCOMPARE(save_button()->toolTip(),
             QKeySequence(Qt::CTRL | Qt::Key_S).toString(QKeySequence::NativeText));
#ifndef Q_OS_MACOS
    QCOMPARE(generate_button()->toolTip(), QStringLiteral("Ctrl+Enter"));
#endif
  }

  // The platform dialogs themselves, driven once each: their filters, suffix and title.
  void real_dialogs_offer_the_right_filters() {
    varrowby::QtDialogs dialogs;
    QStringList filters;
    QString dialog_title;
    when_modal<QFileDialog>([&](QFileDialog* dialog) {
      filters = dialog->nameFilters();
      dialog_title = dialog->windowTitle();
      dialog->reject();
    });
    QCOMPARE(dialogs.open_html_file(root_.get(), dir_->path()), QString());
    QCOMPARE(filters, QStringList{QStringLiteral("HTML files (*.htm *.html)")});
    // Off Windows, where GTK's dialogs would show no title, each names what it does.
#ifndef Q_OS_WIN
    QCOMPARE(dialog_title, QStringLiteral("Открыть HTML файл"));
#endif

    // The dialog returns the name as typed: the window, not the dialog, completes it.
    for (const QString& typed :
         {QStringLiteral("oscam"), QStringLiteral("oscam.srvid"), QStringLiteral("list.srvid")}) {
      QString suffix = QStringLiteral("unset"), offered;
      when_modal<QFileDialog>([&](QFileDialog* dialog) {
        filters = dialog->nameFilters();
        dialog_title = dialog->windowTitle();
        suffix = dialog->defaultSuffix();
        dialog->setDirectory(dir_->path());
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        offered = name->text();
        name->setText(typed);
        QTest::keyClick(name, Qt::Key_Return);
      });
      const QString chosen =
          dialogs.save_text_file(root_.get(), dir_->path(), QStringLiteral("oscam.srvid2"));
      QCOMPARE(filters, QStringList{QStringLiteral("Text files (*.txt)")});
      QCOMPARE(suffix, QString());
      QCOMPARE(offered, QStringLiteral("oscam.srvid2"));
      QCOMPARE(QFileInfo(chosen).fileName(), typed);
    }
    // Qt's own dialog on every platform (Windows' would add ".txt" to oscam.srvid).
    QCOMPARE(dialog_title, QStringLiteral("Сохранить файл"));

    QString title, text;
    when_modal<QMessageBox>([&](QMessageBox* box) {
      title = box->windowTitle();
      text = box->text();
      box->accept();
    });
    dialogs.show_error(root_.get(), QStringLiteral("HTML файл не найден"));
    QCOMPARE(title, QStringLiteral("Ошибка"));
    QCOMPARE(text, QStringLiteral("HTML файл не найден"));
  }

 private:
  // The window's widgets, found as a user finds them: by their names.
  template <class W = QWidget>
  W* named(const QString& name) const {
    W* found = root_->findChild<W*>(name);
    if (!found) qFatal("no widget named %s", qPrintable(name));
    return found;
  }
  QPlainTextEdit* output() const { return named<QPlainTextEdit>(QStringLiteral("output")); }
  QLineEdit* path_entry() const { return named<QLineEdit>(QStringLiteral("html_path_var")); }
  QLineEdit* caid_entry() const { return named<QLineEdit>(QStringLiteral("caid_var")); }
  QLineEdit* symbol(int i) const {
    return named<QLineEdit>(QStringLiteral("symbol_var%1").arg(i + 1));
  }
  QComboBox* layout_menu() const { return named<QComboBox>(QStringLiteral("layout_menu")); }
  QLabel* status_line() const { return named<QLabel>(QStringLiteral("status_line")); }
  QComboBox* slot_menu(int i) const {
    return named<QComboBox>(QStringLiteral("format_var%1").arg(i + 1));
  }
  QList<QLineEdit*> symbols() const {
    QList<QLineEdit*> all;
    for (int i = 0; i < 8; ++i) all << symbol(i);
    return all;
  }
  QList<QComboBox*> slot_menus() const {
    QList<QComboBox*> all;
    for (int i = 0; i < 16; ++i) all << slot_menu(i);
    return all;
  }
  QPushButton* browse_button() const { return named<QPushButton>(QStringLiteral("browse_button")); }
  QPushButton* generate_button() const {
    return named<QPushButton>(QStringLiteral("generate_button"));
  }
  QPushButton* save_button() const { return named<QPushButton>(QStringLiteral("save_button")); }
  QPushButton* update_button() const { return named<QPushButton>(QStringLiteral("update_button")); }

  QWidget* widget_named(const QString& name) {
    if (name == "path") return path_entry();
    if (name == "caid") return caid_entry();
    if (name == "symbol") return symbol(0);
    if (name == "symbol8") return symbol(7);
    if (name == "slot") return slot_menu(5);
    if (name == "layout") return layout_menu();
    if (name == "browse") return browse_button();
    if (name == "generate") return generate_button();
    if (name == "save") return save_button();
    if (name == "output") return output()->viewport();
    return root_->findChildren<QLabel*>().constFirst();
  }

  void set_layout(const QStringList& choices) {
    for (int i = 0; i < 16; ++i) {
      slot_menu(i)->setCurrentIndex(
          static_cast<int>(kChoices.indexOf(i < choices.size() ? choices[i] : QString())));
    }
  }

  std::unique_ptr<QWidget> root_;
  App* app_ = nullptr;
  FakeDialogs* dialogs_ = nullptr;
  std::unique_ptr<QTemporaryDir> dir_;  // a fresh folder for every test
};

QTEST_MAIN(AppTest)
#include "app_test.moc"
