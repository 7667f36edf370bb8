// SPDX-FileCopyrightText: 2026 The Varrowby developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include <QApplication>
#include <QWidget>
#include <cstdio>
#include <new>

#include "app/app.h"
#include "app/icon.h"
#include "app/settings.h"
#include "common/version.h"
#include "files/cleanup.h"

int main(int argc, char** argv) {
  // Before Qt starts its threads: the signals that end the program are held back in
  // every thread and handled on one, which removes a half-made output first. Without room
  // for that thread the window does not start: a message, and no event loop.
  try {
    varrowby::prepare_process("varrowby: out of memory: the window cannot start\n");
  } catch (const std::bad_alloc&) {
    std::fputs("varrowby: out of memory: the window cannot start\n", stderr);
    return 1;
  }
  // The program reads no command line: Qt gets the program's name only, so that options
  // such as -qwindowtitle or -platform change nothing.
  static char fallback_name[] = "varrowby";
  static int qt_argc = 1;
  static char* qt_argv[] = {argc > 0 && argv[0] ? argv[0] : fallback_name, nullptr};
  QApplication application(qt_argc, qt_argv);
  QApplication::setApplicationName(QStringLiteral("Varrowby"));
  QApplication::setApplicationVersion(QString::fromUtf8(varrowby::kVersion));
  QApplication::setWindowIcon(varrowby::make_icon());
  // Wayland desktops match the window to its desktop entry by this name.
  QApplication::setDesktopFileName(QStringLiteral(VARROWBY_APP_ID));
  // Nothing is stored between runs: the file dialogs' history goes to settings in a
  // folder that disappears with the process.
  const varrowby::TemporarySettings settings;

  QWidget root;
  varrowby::App app(&root);
  root.show();
  return QApplication::exec();
}
