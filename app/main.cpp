#include <QApplication>
#include <QWidget>

#include "app/app.h"
#include "app/icon.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Varrowby"));
  QApplication::setApplicationVersion(QStringLiteral("1.0"));
  QApplication::setWindowIcon(varrowby::make_icon());
  // Wayland desktops match the window to its desktop entry by this name.
  QApplication::setDesktopFileName(QStringLiteral(VARROWBY_APP_ID));

  QWidget root;
  varrowby::App app(&root);
  root.show();
  return QApplication::exec();
}
