// SPDX-FileCopyrightText: 2026 The Varrowby developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The window stores nothing between runs, not even through Qt's own file dialogs. This test
// runs in a home folder of its own, made before Qt starts, so that anything written to the
// user's configuration shows there.

#include "app/settings.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "app/app.h"
#include "tests/modal.h"

#ifdef Q_OS_UNIX
#include <signal.h>
#endif

using varrowby::when_modal;

namespace {

// Answers the next file dialog with `name`, typed into its name entry.
void answer_file_dialog(const QString& name) {
  when_modal<QFileDialog>([name](QFileDialog* dialog) {
    auto* entry = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    entry->setText(name);
    QTest::keyClick(entry, Qt::Key_Return);
  });
}

QStringList files_under(const QString& folder) {
  QStringList files;
  QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) files << it.next();
  return files;
}

}  // namespace

class SettingsTest : public QObject {
  Q_OBJECT

 public:
  explicit SettingsTest(QString home) : home_(std::move(home)) {}

 private Q_SLOTS:
  void accepted_file_dialogs_leave_nothing_in_the_home_folder() {
#ifdef Q_OS_WIN
    QSKIP(
        "on Windows Qt keeps the file dialogs' history in the registry (HKEY_CURRENT_USER\\"
        "Software\\QtProject), which every Qt program shares and no path redirects");
#endif
    QTemporaryDir work;
    QVERIFY(work.isValid());
    const QString page = work.filePath(QStringLiteral("page.html"));
    QFile file(page);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();

    auto settings = std::make_unique<varrowby::TemporarySettings>();
    QVERIFY(!settings->path().isEmpty());
    {
      QWidget root;
      varrowby::App app(&root);  // with the platform's real dialogs
      answer_file_dialog(page);
      app.browse_html();
      QCOMPARE(root.findChild<QLineEdit*>(QStringLiteral("html_path_var"))->text(), page);
      answer_file_dialog(work.filePath(QStringLiteral("lines")));
      app.save_to_file();
      QVERIFY(QFileInfo::exists(work.filePath(QStringLiteral("lines.txt"))));
    }
    // The dialogs did store their history: in the temporary folder, and only there.
    QVERIFY2(!files_under(settings->path()).isEmpty(), "the dialogs wrote no settings at all");
    QCOMPARE(files_under(home_), QStringList());
    const QString kept = settings->path();
    settings.reset();
    QVERIFY(!QFileInfo::exists(kept));
    QCOMPARE(files_under(home_), QStringList());
  }

  // A signal that ends the window removes the settings folder, as the end at exit does.
  void a_signal_that_ends_the_window_removes_the_settings_folder_data() {
    QTest::addColumn<int>("signal_number");
#ifdef Q_OS_UNIX
    QTest::newRow("SIGTERM") << SIGTERM;
    QTest::newRow("SIGHUP") << SIGHUP;
    QTest::newRow("SIGINT") << SIGINT;
#endif
  }

  void a_signal_that_ends_the_window_removes_the_settings_folder() {
#ifdef Q_OS_UNIX
    QFETCH(int, signal_number);
    QTemporaryDir temp;
    QVERIFY(temp.isValid());
    QProcess window;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TMPDIR"), temp.path());
    window.setProcessEnvironment(env);
    window.start(QStringLiteral(VARROWBY_WINDOW), QStringList());
    QVERIFY(window.waitForStarted());
    const QStringList pattern{QStringLiteral("Varrowby-*")};
    const QDir folder(temp.path());
    const QDeadlineTimer deadline(30000);
    while (folder.entryList(pattern, QDir::Dirs).isEmpty() && !deadline.hasExpired() &&
           !window.waitForFinished(10)) {
    }
    const QStringList made = folder.entryList(pattern, QDir::Dirs);
    QCOMPARE(made.size(), 1);
    // What the file dialogs write there once used.
    QFile settings(folder.filePath(made.first() + QStringLiteral("/QtProject.conf")));
    QVERIFY(settings.open(QIODevice::WriteOnly));
    settings.write("[FileDialog]\nlastVisited=file:///home\n");
    settings.close();
    ::kill(static_cast<pid_t>(window.processId()), signal_number);
    QVERIFY(window.waitForFinished(30000));
    QCOMPARE(window.exitStatus(), QProcess::CrashExit);  // ended by the signal
    QCOMPARE(folder.entryList(pattern, QDir::Dirs | QDir::Hidden), QStringList());
#else
    QSKIP("no signals here");
#endif
  }

 private:
  QString home_;
};

int main(int argc, char** argv) {
  // A fresh, empty home and configuration folder for this run only, set before Qt reads them.
  QTemporaryDir home;
  if (!home.isValid()) return 1;
  qputenv("HOME", QFile::encodeName(home.path()));
  qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral(".config"))));
  for (const char* name : {"XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"}) qunsetenv(name);
  QApplication application(argc, argv);
  SettingsTest test(home.path());
  return QTest::qExec(&test, argc, argv);
}

#include "settings_test.moc"
