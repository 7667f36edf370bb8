#include "app/app.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QtTest>
#include <memory>

#ifdef Q_OS_UNIX
#include <sys/resource.h>

#include <csignal>
#endif

#include "common/version.h"
#include "lines/compose.h"

using varrowby::App;
using varrowby::Dialogs;

namespace {

const QString kFixtures = QStringLiteral(VARROWBY_FIXTURES);

// Dialogs that answer from fields and remember what they were asked.
struct FakeDialogs : Dialogs {
  QString open_answer;
  QString save_answer;
  int open_calls = 0;
  int save_calls = 0;
  QStringList errors;

  QString open_html_file(QWidget*) override {
    ++open_calls;
    return open_answer;
  }
  QString save_text_file(QWidget*) override {
    ++save_calls;
    return save_answer;
  }
  void show_error(QWidget*, const QString& message) override { errors << message; }
};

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
  for (const std::string_view choice : varrowby::kDefaultLayout) {
    choices << QString::fromUtf8(choice.data(), static_cast<qsizetype>(choice.size()));
  }
  return choices;
}();

const QString kSampleLines = QStringLiteral(
    "0B00:FF||Alpha One|13.0°E|13.0°E\n"
    "0B00:400||BetaHD|13.0°E|13.0°E\n"
    "0B00:0||Gammas Kids  Co +1|13.0°E|13.0°E\n");

// Calls `act` on the modal dialog of type T as soon as one is shown.
template <class T, class F>
void when_modal(F act) {
  auto* timer = new QTimer;
  timer->setInterval(10);
  QObject::connect(timer, &QTimer::timeout, [timer, act] {
    if (auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget())) {
      timer->stop();
      timer->deleteLater();
      act(dialog);
    }
  });
  timer->start();
}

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
    QCOMPARE(root_->size(), QSize(1200, 850));
    QStringList labels;
    for (auto* label : root_->findChildren<QLabel*>()) labels << label->text();
    QStringList expected = {QStringLiteral("HTML (Lyngsat):"), QStringLiteral("CAID:"),
                            QStringLiteral("Формат строки (16 полей)")};
    for (int i = 1; i <= 8; ++i) expected << QStringLiteral("symbol%1:").arg(i);
    labels.sort();
    expected.sort();
    QCOMPARE(labels, expected);
    QStringList buttons;
    for (auto* button : root_->findChildren<QPushButton*>()) buttons << button->text();
    buttons.sort();
    QCOMPARE(buttons,
             (QStringList{QStringLiteral("Browse"), QStringLiteral("Создать oscam.kelvarn"),
                          QStringLiteral("💾 Сохранить файл")}));
    QCOMPARE(app_->html_path_var->text(), QString());
    QCOMPARE(app_->caid_var->text(), QStringLiteral("0B00"));
    for (auto* symbol : app_->symbol_vars) QCOMPARE(symbol->text(), QString());
    QCOMPARE(app_->output->toPlainText(), QString());
    QCOMPARE(app_->output->lineWrapMode(), QPlainTextEdit::NoWrap);
    QCOMPARE(app_->output->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  }

  void slot_menus_offer_the_eighteen_choices_and_start_empty() {
    const QStringList choices = {"CAID",        "SrvID",   "provider", "name",    "type",
                                 "description", ":",       "|",        "@",       "symbol1",
                                 "symbol2",     "symbol3", "symbol4",  "symbol5", "symbol6",
                                 "symbol7",     "symbol8", ""};
    QCOMPARE(app_->format_fields, choices);
    QCOMPARE(root_->findChildren<QComboBox*>().size(), 16);
    for (auto* menu : app_->format_vars) {
      QStringList offered;
      for (int i = 0; i < menu->count(); ++i) offered << menu->itemText(i);
      QCOMPARE(offered, choices);
      QCOMPARE(menu->currentText(), QString());
    }
  }

  void generate_fills_the_area_with_the_worked_lines() {
    set_layout(kDefaultChoices);
    app_->html_path_var->setText(kFixtures + "/sample_13e.html");
    QTest::mouseClick(app_->generate_button, Qt::LeftButton);
    QCOMPARE(dialogs_->errors, QStringList());
    QCOMPARE(app_->output->toPlainText(), kSampleLines);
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
    app_->output->setPlainText(QStringLiteral("kept\n"));
    app_->html_path_var->setText(path);
    app_->generate();
    QCOMPARE(dialogs_->errors, QStringList{message});
    QCOMPARE(app_->output->toPlainText(), QStringLiteral("kept\n"));
  }

  void a_page_without_channel_tables_empties_the_area_silently() {
    app_->output->setPlainText(QStringLiteral("old\n"));
    app_->html_path_var->setText(kFixtures + "/no_channel_tables.html");
    app_->generate();
    QCOMPARE(dialogs_->errors, QStringList());
    QCOMPARE(app_->output->toPlainText(), QString());
  }

  void generating_twice_shows_only_the_second_lines_with_the_layout_of_the_click() {
    set_layout({QStringLiteral("CAID"), QStringLiteral("@"), QStringLiteral("SrvID")});
    app_->html_path_var->setText(kFixtures + "/sample_13e.html");
    app_->caid_var->setText(QStringLiteral("0500"));
    app_->generate();
    app_->caid_var->setText(QStringLiteral("0600"));  // affects only the next Generate
    QCOMPARE(app_->output->toPlainText(), QStringLiteral("0500@FF\n0500@400\n0500@0\n"));
    app_->symbol_vars[7]->setText(QStringLiteral("#"));
    app_->format_vars[3]->setCurrentText(QStringLiteral("symbol8"));
    app_->generate();
    QCOMPARE(app_->output->toPlainText(), QStringLiteral("0600@FF#\n0600@400#\n0600@0#\n"));
  }

  void slots_left_empty_give_one_empty_line_per_record() {
    app_->html_path_var->setText(kFixtures + "/sample_13e.html");
    app_->generate();
    QCOMPARE(app_->output->toPlainText(), QStringLiteral("\n\n\n"));
  }

  void browse_replaces_the_path_and_cancel_keeps_it() {
    app_->html_path_var->setText(QStringLiteral("typed.html"));
    dialogs_->open_answer = QString();
    QTest::mouseClick(app_->browse_button, Qt::LeftButton);
    QCOMPARE(dialogs_->open_calls, 1);
    QCOMPARE(app_->html_path_var->text(), QStringLiteral("typed.html"));
    dialogs_->open_answer = QStringLiteral("/pages/Каналы 13E.html");
    app_->browse_html();
    QCOMPARE(app_->html_path_var->text(), QStringLiteral("/pages/Каналы 13E.html"));
  }

  void dropping_a_page_fills_the_path() {
    // Synthetic drops outside a real drag never reach a widget, so the window's event
    // filter is handed the events a drag would bring.
    QObject* filter = app_;
    auto drag_and_drop = [&](const QString& file) {
      QMimeData mime;
      mime.setUrls({QUrl::fromLocalFile(file)});
      QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
      const bool entered = filter->eventFilter(root_.get(), &enter);
      QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
      filter->eventFilter(app_->html_path_var, &drop);
      return entered;
    };
    QVERIFY(!drag_and_drop(QStringLiteral("/pages/list.txt")));
    QCOMPARE(app_->html_path_var->text(), QString());
    QVERIFY(drag_and_drop(QStringLiteral("/pages/13E.HTM")));
    QCOMPARE(app_->html_path_var->text(), QStringLiteral("/pages/13E.HTM"));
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
  }

  void save_writes_the_area_and_one_more_line_break() {
    QFETCH(QString, area);
    QFETCH(QByteArray, bytes);
    const QString path = dir_->filePath(QStringLiteral("oscam.srvid.txt"));
    write_all(path, QByteArray("an older and longer content\n"));
    app_->output->setPlainText(area);
    dialogs_->save_answer = path;
    QTest::mouseClick(app_->save_button, Qt::LeftButton);
    QCOMPARE(dialogs_->errors, QStringList());
    QCOMPARE(read_saved(path), bytes);
  }

  void save_after_generate_and_edits_by_hand() {
    set_layout(kDefaultChoices);
    app_->html_path_var->setText(kFixtures + "/sample_13e.html");
    app_->generate();
    app_->output->moveCursor(QTextCursor::End);
    QTest::keyClicks(app_->output, "0B00:1||Hand|x|x");
    const QString path = dir_->filePath(QStringLiteral("Каналы.txt"));
    dialogs_->save_answer = path;
    app_->save_to_file();
    QCOMPARE(QString::fromUtf8(read_saved(path)), kSampleLines + "0B00:1||Hand|x|x\n");
  }

  void save_keeps_the_permissions_of_a_replaced_file() {
    const QString path = dir_->filePath(QStringLiteral("private.txt"));
    write_all(path, QByteArray("old\n"));
    const auto owner_only = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    QVERIFY(QFile::setPermissions(path, owner_only));
    app_->output->setPlainText(QStringLiteral("new"));
    dialogs_->save_answer = path;
    app_->save_to_file();
    QCOMPARE(read_saved(path), QByteArray("new\n"));
#ifdef Q_OS_UNIX  // Windows has no group and other permissions to keep
    QCOMPARE(QFile::permissions(path) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
             owner_only);
#endif
  }

  void cancelled_save_writes_nothing() {
    const QString path = dir_->filePath(QStringLiteral("keep.txt"));
    write_all(path, QByteArray("keep\n"));
    app_->output->setPlainText(QStringLiteral("new"));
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
    app_->output->setPlainText(QString(100000, QLatin1Char('x')));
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
    QCOMPARE(dialogs_->errors.size(), 1);
    QVERIFY2(dialogs_->errors.first().contains(QStringLiteral("File too large")),
             qPrintable(dialogs_->errors.first()));
    QCOMPARE(read_all(path), QByteArray("old\n"));
    QCOMPARE(app_->output->toPlainText().size(), 100000);
    QCOMPARE(QDir(dir_->path()).entryList(QDir::Files), QStringList{QStringLiteral("old.txt")});
    dialogs_->errors.clear();
#endif

    dialogs_->save_answer = dir_->filePath(QStringLiteral("old.txt/inside.txt"));
    app_->save_to_file();
    QCOMPARE(dialogs_->errors.size(), 1);
    QCOMPARE(read_all(path), QByteArray("old\n"));
  }

  void shortcuts_run_the_actions() {
    root_->show();
    QVERIFY(QTest::qWaitForWindowExposed(root_.get()));
    dialogs_->open_answer = QString();
    QTest::keyClick(root_.get(), Qt::Key_O, Qt::ControlModifier);
    QCOMPARE(dialogs_->open_calls, 1);
    app_->html_path_var->setText(kFixtures + "/sample_13e.html");
    app_->output->setFocus();
    QTest::keyClick(app_->output, Qt::Key_Return, Qt::ControlModifier);
    QCOMPARE(app_->output->toPlainText(), QStringLiteral("\n\n\n"));
    QTest::keyClick(root_.get(), Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(dialogs_->save_calls, 1);
  }

  // The platform dialogs themselves, driven once each: their filters, suffix and title.
  void real_dialogs_offer_the_right_filters() {
    varrowby::QtDialogs dialogs;
    QStringList filters;
    when_modal<QFileDialog>([&](QFileDialog* dialog) {
      filters = dialog->nameFilters();
      dialog->reject();
    });
    QCOMPARE(dialogs.open_html_file(root_.get()), QString());
    QCOMPARE(filters, QStringList{QStringLiteral("HTML files (*.htm *.html)")});

    QString suffix;
    when_modal<QFileDialog>([&](QFileDialog* dialog) {
      filters = dialog->nameFilters();
      suffix = dialog->defaultSuffix();
      dialog->setDirectory(dir_->path());
      auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
      name->setText(QStringLiteral("oscam"));
      QTest::keyClick(name, Qt::Key_Return);
    });
    const QString chosen = dialogs.save_text_file(root_.get());
    QCOMPARE(filters, QStringList{QStringLiteral("Text files (*.txt)")});
    QCOMPARE(suffix, QStringLiteral("txt"));
    QCOMPARE(QFileInfo(chosen).fileName(), QStringLiteral("oscam.txt"));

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
  void set_layout(const QStringList& choices) {
    for (int i = 0; i < 16; ++i) {
      app_->format_vars[static_cast<std::size_t>(i)]->setCurrentIndex(static_cast<int>(
          app_->format_fields.indexOf(i < choices.size() ? choices[i] : QString())));
    }
  }

  std::unique_ptr<QWidget> root_;
  App* app_ = nullptr;
  FakeDialogs* dialogs_ = nullptr;
  std::unique_ptr<QTemporaryDir> dir_;  // a fresh folder for every test
};

QTEST_MAIN(AppTest)
#include "app_test.moc"
