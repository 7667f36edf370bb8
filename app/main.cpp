#include <QApplication>
#include <QWidget>

#include "app/app.h"
#include "app/icon.h"
#include "common/version.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Varrowby"));
  QApplication::setApplicationVersion(QString::fromUtf8(varrowby::kVersion));
  QApplication::setWindowIcon(varrowby::make_icon());
  // Wayland desktops match the window to its desktop entry by this name.
  QApplication::setDesktopFileName(QStringLiteral(VARROWBY_APP_ID));

  QWidget root;
  varrowby::App app(&root);
  root.show();
  return QApplication::exec();
}
