#pragma once

#include <QObject>
#include <QStringList>
#include <array>
#include <memory>

#include "app/dialogs.h"
#include "lines/compose.h"

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QWidget;

namespace varrowby {

// The program's window: builds its widgets on `root`, holds every entry, slot menu and
// the output area, and carries the Browse, Generate and Save actions. Parsing and
// composing are the core's; this class only reads the widgets and calls it.
class App : public QObject {
  Q_OBJECT

 public:
  // Builds the window on `root` (which it titles and sizes) and becomes its child.
  // `dialogs` defaults to the platform's dialogs.
  explicit App(QWidget* root, std::unique_ptr<Dialogs> dialogs = nullptr);
  ~App() override;

  // Lets the user pick a page; a chosen path replaces the path entry.
  void browse_html();
  // Reads the page named by the path entry and fills the output area with one line per
  // channel; any failure is shown in the "Ошибка" box and leaves the area untouched.
  void generate();
  // Writes the output area and one more line break to a text file the user names.
  void save_to_file();

  QWidget* root;
  QLineEdit* html_path_var;
  QLineEdit* caid_var;
  std::array<QLineEdit*, kSymbolCount> symbol_vars;
  const QStringList format_fields;
  std::array<QComboBox*, kSlotCount> format_vars;
  QPlainTextEdit* output;
  QPushButton* browse_button;
  QPushButton* generate_button;
  QPushButton* save_button;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Each builds one block of the window, top to bottom, and sets the members it holds.
  QWidget* path_block();
  QWidget* symbol_block();
  QWidget* format_block();
  QWidget* button_block();
  QWidget* output_block();
  // Connects the buttons, the shortcuts and dropping a page to their actions.
  void connect_actions();

  std::unique_ptr<Dialogs> dialogs_;
};

}  // namespace varrowby
