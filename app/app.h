// SPDX-FileCopyrightText: 2026 The Varrowby developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QObject>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "app/dialogs.h"
#include "app/window_actions.h"
#include "app/window_layout.h"
#include "convert/pipeline.h"
#include "lines/layouts.h"

class QWidget;

namespace varrowby {

// Whether file names follow Windows' rules, where `"` cannot be part of one.
#ifdef Q_OS_WIN
inline constexpr bool kWindowsNames = true;
#else
inline constexpr bool kWindowsNames = false;
#endif

// Returns the page path that the path entry's `typed` text names: as typed, except that
// with Windows' names one pair of double quotes around the whole text is removed, as
// Explorer's "Copy as path" adds them.
QString page_path(const QString& typed, bool windows_names = kWindowsNames);

// The program's window: lays out its widgets on `root` (see window_layout.h), places it
// (window_geometry.h), and carries the Browse, Generate and Save actions (window_actions.h).
// Parsing and composing are the core's; this class only reads the widgets and calls it.
// Its widgets are reached from outside, as a user reaches them, by their object names.
class App : public QObject {
  Q_OBJECT

 public:
  // Builds the window on `root` (which it titles and sizes) and becomes its child.
  // `dialogs` defaults to the platform's dialogs.
  explicit App(QWidget* root, std::unique_ptr<Dialogs> dialogs = nullptr);
  ~App() override;

  // Lets the user pick a page, starting in the folder of the last one picked; a chosen
  // path replaces the path entry.
  void browse_html();
  // Reads the page named by the path entry, fills the output area with one line per
  // channel, as one step of the area's Undo, and gives the area the focus; any failure is
  // shown in the "Ошибка" box and leaves the area untouched, and so is a result of more than
  // kMaxShownLines lines or kMaxShownBytes bytes.
  void generate();
  // Writes the output area and one more line break to a text file the user names,
  // starting in the folder of the last save; a name without a suffix gets ".txt".
  void save_to_file();

  // Merges the output area's lines into an Oscam file the user picks, after showing what
  // changes; a failure, a line that is no entry of the file's format, or lines of the other
  // format show the "Ошибка" box and write nothing.
  void update_file();

  // The largest result Generate shows: a text editor is no place for more, and the
  // converter writes such a result to a file (see docs/performance.md).
  static constexpr std::uint64_t kMaxShownLines = kWindowLimit.lines;
  static constexpr std::size_t kMaxShownBytes = kWindowLimit.bytes;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Connects the buttons, the actions' keys and dropping a page to what they do.
  void connect_actions();
  // Returns the choices of the 16 slot menus.
  Slots slot_choices() const;
  // Sets every slot to the named layout `index` of kNamedLayouts.
  void use_named_layout(int index);
  // Shows in the layout menu the named layout the slots hold, or none.
  void show_named_layout();
  // Says `text` in the status line, or clears it.
  void set_status(const QString& text);

  QWidget* root_;
  std::unique_ptr<Dialogs> dialogs_;
  WindowWidgets ui_;
  WindowActions actions_;
  QString browse_folder_;  // where Browse opens: the folder of the last page picked
  QString save_folder_;    // where Save opens: the folder of the last file saved
  QString update_folder_;  // where Update opens: the folder of the last file updated
};

}  // namespace varrowby
