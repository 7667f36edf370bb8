// SPDX-FileCopyrightText: 2026 The Varrowby developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/app.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QWidget>
#include <exception>
#include <optional>
#include <string>

#include "app/failure_text.h"
#include "app/output_area.h"
#include "app/slot_menu.h"
#include "app/status_text.h"
#include "app/window_geometry.h"
#include "common/version.h"
#include "convert/notes.h"
#include "convert/pipeline.h"
#include "files/output_file.h"
#include "files/page_file.h"
#include "lines/compose.h"
#include "lines/line_end.h"
#include "lines/srvid_merge.h"

namespace varrowby {
namespace {

// Returns the local path of a dragged HTML page, or "".
QString dropped_page(const QMimeData* mime) {
  if (mime->urls().size() != 1) return QString();
  const QString path = mime->urls().constFirst().toLocalFile();
  const QString suffix = QFileInfo(path).suffix().toLower();
  return (suffix == QLatin1String("htm") || suffix == QLatin1String("html")) ? path : QString();
}

// Shows the busy cursor while it lives.
class BusyCursor {
 public:
  BusyCursor() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Let the window system show it before the work keeps the event loop away.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  }
  ~BusyCursor() { QApplication::restoreOverrideCursor(); }
  BusyCursor(const BusyCursor&) = delete;
  BusyCursor& operator=(const BusyCursor&) = delete;
};

bool is_plain_return(const QKeyEvent* key) {
  return (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
         (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

// Returns `text` (UTF-8) as a QString.
QString from_utf8(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Returns what the update dialog shows of one way an update can go.
UpdateOutcome outcome_of(const MergeReport& report) {
  UpdateOutcome outcome;
  outcome.counts = update_counts(report);
  outcome.changes = from_utf8(report.changes);
  return outcome;
}

}  // namespace

QString page_path(const QString& typed, bool windows_names) {
  const QChar quote = QLatin1Char('"');
  if (windows_names && typed.size() >= 2 && typed.startsWith(quote) && typed.endsWith(quote))
    return typed.mid(1, typed.size() - 2);
  return typed;
}

App::App(QWidget* root, std::unique_ptr<Dialogs> dialogs)
    : QObject(root),
      root_(root),
      dialogs_(dialogs ? std::move(dialogs) : std::make_unique<QtDialogs>()),
      ui_(lay_out_window(root)),
      actions_(make_actions(root)) {
  root->setWindowTitle(QStringLiteral("Varrowby v") + QString::fromUtf8(kVersion));
  new WindowPlacement(root);
  browse_folder_ = save_folder_ = update_folder_ = QDir::currentPath();
  connect_actions();
}

App::~App() = default;

void App::connect_actions() {
  for (const auto& [push, action, run] :
       {std::tuple{ui_.browse_button, actions_.browse, &App::browse_html},
        std::tuple{ui_.generate_button, actions_.generate, &App::generate},
        std::tuple{ui_.save_button, actions_.save, &App::save_to_file},
        std::tuple{ui_.update_button, actions_.update, &App::update_file}}) {
    connect(action, &QAction::triggered, this, run);
    connect(push, &QPushButton::clicked, action, &QAction::trigger);
    push->setToolTip(key_tip(action));
    push->installEventFilter(this);  // Return presses it
  }
  connect(ui_.html_path_var, &QLineEdit::returnPressed, actions_.generate, &QAction::trigger);
  // A named layout sets every slot; the layout menu shows the layout the slots hold.
  connect(ui_.layout_menu, &QComboBox::activated, this, &App::use_named_layout);
  for (SlotMenu* slot : ui_.format_vars) {
    connect(slot, &QComboBox::currentIndexChanged, this, &App::show_named_layout);
  }
  // Undo and Redo of the output area, Generate's steps among them, also while a button or a
  // slot menu has the focus; the entries keep the keys for their own typing.
  connect(actions_.undo, &QAction::triggered, ui_.output, &OutputArea::undo);
  connect(actions_.redo, &QAction::triggered, ui_.output, &OutputArea::redo);

  // A page dropped anywhere on the window fills the path entry; any other file or address
  // is refused everywhere, while plain text still drops into the entries and the area.
  root_->setAcceptDrops(true);
  root_->installEventFilter(this);
  for (QLineEdit* line : root_->findChildren<QLineEdit*>()) line->installEventFilter(this);
  ui_.output->installEventFilter(this);
  ui_.output->viewport()->installEventFilter(this);
}

bool App::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop: {
      auto* drop = static_cast<QDropEvent*>(event);
      if (!drop->mimeData() || !drop->mimeData()->hasUrls()) break;  // text: the widget's own
      const QString page = dropped_page(drop->mimeData());
      if (page.isEmpty()) {
        drop->ignore();
        return true;
      }
      if (event->type() == QEvent::Drop) ui_.html_path_var->setText(page);
      drop->acceptProposedAction();
      return true;
    }
    case QEvent::ShortcutOverride:
      // Every key of Redo redoes an entry's typing there, not the area's last step:
      // Ctrl+Y is not one of an entry's own keys on Linux.
      if (qobject_cast<QLineEdit*>(watched) && is_redo(static_cast<QKeyEvent*>(event))) {
        event->accept();
        return true;
      }
      break;
    case QEvent::KeyPress: {
      auto* key = static_cast<QKeyEvent*>(event);
      if (auto* line = qobject_cast<QLineEdit*>(watched); line && is_redo(key)) {
        line->redo();
        return true;
      }
      // Return and Enter press the focused button, as Space does.
      auto* push = qobject_cast<QPushButton*>(watched);
      if (!push || !is_plain_return(key)) break;
      push->click();
      return true;
    }
    default:
      break;
  }
  return QObject::eventFilter(watched, event);
}

Slots App::slot_choices() const {
  Slots slots;
  for (std::size_t i = 0; i < slots.size(); ++i)
    slots[i] = ui_.format_vars[i]->currentText().toStdString();
  return slots;
}

void App::use_named_layout(int index) {
  if (index < 0 || static_cast<std::size_t>(index) >= kNamedLayouts.size()) return;
  const NamedLayout& layout = kNamedLayouts[static_cast<std::size_t>(index)];
  for (std::size_t i = 0; i < kSlotCount; ++i) {
    const std::string_view choice = layout.slots[i];
    ui_.format_vars[i]->setCurrentText(from_utf8(choice));
  }
  show_named_layout();
}

void App::show_named_layout() {
  const NamedLayout* layout = named_layout(slot_choices());
  ui_.layout_menu->setCurrentIndex(layout ? static_cast<int>(layout - kNamedLayouts.data()) : -1);
}

void App::set_status(const QString& text) { ui_.status_line->setText(text); }

void App::browse_html() {
  set_status(QString());
  const QString path = dialogs_->open_html_file(root_, browse_folder_);
  if (path.isEmpty()) return;
  ui_.html_path_var->setText(QDir::toNativeSeparators(path));
  browse_folder_ = QFileInfo(path).absolutePath();
}

void App::generate() {
  set_status(QString());
  const QString path = page_path(ui_.html_path_var->text());
  QString error;  // shown once the busy cursor is gone
  try {
    const BusyCursor busy;
    SymbolTexts symbols;
    for (std::size_t i = 0; i < symbols.size(); ++i)
      symbols[i] = ui_.symbol_vars[i]->text().toStdString();
    const Slots slots = slot_choices();
    const std::string caid = ui_.caid_var->text().toStdString();
    NoteTaker notes(caid, slots);

    // Nested channel tables can make millions of lines of a small page, more than the area
    // can show: such a result is counted before it is made, lines first, then bytes, and
    // refused.
    std::string text;
    LineBlocks lines(LineLayout(caid, symbols, slots, "\n"), [&text](std::string& block) {
      text += block;
      block.clear();
      return true;
    });
    PageOptions page = notes.next_page();
    page.limit = &kWindowLimit;
    std::optional<OutputLimitPassed> over_limit;
    ConvertedPage made;
    try {
      made = convert_page_file(path.toStdString(), lines, page);
      lines.finish();
    } catch (const OutputLimitPassed& passed) {
      over_limit = passed;
    }
    if (!over_limit) {
      const std::uint64_t count = made.stats.channels;
      QString shown_text = QString::fromStdString(text);
      std::string().swap(text);  // given back before the area makes its own copy
      // The lines are read and undone where they are: from an entry, Undo would take back
      // the entry's own typing instead of this Generate. The focus comes first, so that a
      // screen reader announces the area and then hears how many lines came.
      ui_.output->setFocus(Qt::OtherFocusReason);
      ui_.output->show_lines(shown_text, static_cast<qsizetype>(count));
      std::vector<Note> told = notes.end_page(made);
      for (const Note& note : notes.end_run()) told.push_back(note);
      const QString status = generated_status(count, made.stats.tables, told);
      set_status(status);
      // A screen reader hears it with the area, which has the focus now.
      ui_.output->setAccessibleDescription(status);
    } else {
      // What is over the bound is named: the lines, or the text's size in whole MB.
      const QString over =
          over_limit->lines > kMaxShownLines
              ? QStringLiteral("строк: %1").arg(over_limit->lines)
              : QStringLiteral("текста: %1 МБ").arg((over_limit->bytes + (1u << 20) - 1) >> 20);
      error = QStringLiteral(
                  "Результат слишком велик для окна (%1; окно показывает до %2 строк и "
                  "%3 МБ текста). Такую страницу преобразует в файл varrowby-cli.")
                  .arg(over)
                  .arg(kMaxShownLines)
                  .arg(kMaxShownBytes >> 20);
    }
  } catch (const std::exception&) {
    error = failure_text(Action::generate, QDir::toNativeSeparators(path));
  }
  if (!error.isEmpty()) dialogs_->show_error(root_, error);
}

void App::save_to_file() {
  set_status(QString());
  // Lines of an Oscam layout are offered the name of the file Oscam reads them from.
  const std::optional<SrvidFormat> format = srvid_format(slot_choices());
  const std::string_view offered = format ? srvid_file_name(*format) : std::string_view();
  QString path = dialogs_->save_text_file(root_, save_folder_, from_utf8(offered));
  if (path.isEmpty()) return;
  save_folder_ = QFileInfo(path).absolutePath();
  // A new name without a suffix is a text file's; a name that the dialog never saw is not
  // replaced without asking. A name that is there (picked in the dialog) stays.
  if (!QFileInfo(path).fileName().contains(QLatin1Char('.')) && !QFileInfo(path).exists() &&
      !QFileInfo(path).isSymLink()) {
    path += QStringLiteral(".txt");
    if (QFileInfo::exists(path) && !dialogs_->ask_replace(root_, QDir::toNativeSeparators(path))) {
      return;
    }
  }

  // Written by the converter's rules for --output (see OutputFile): a failed write never
  // destroys the file that was there. Making the bytes can run out of memory too, so it is
  // inside.
  try {
    const QString text = ui_.output->text();
    const std::string bytes = with_line_ends((text + QLatin1Char('\n')).toStdString());
    OutputFile file(path.toStdString(), OutputTarget::regular_file);
    file.write(bytes);
    file.commit();
    set_status(saved_status(QDir::toNativeSeparators(path), line_count(text)));
  } catch (const std::exception&) {
    dialogs_->show_error(root_, failure_text(Action::save, QDir::toNativeSeparators(path)));
  }
}

void App::update_file() {
  set_status(QString());
  const QString path = dialogs_->open_srvid_file(root_, update_folder_);
  if (path.isEmpty()) return;
  update_folder_ = QFileInfo(path).absolutePath();
  const QString shown = QDir::toNativeSeparators(path);
  // The file's name says its format; the lines must be of that format.
  const SrvidFormat format =
      srvid_format_named(QFileInfo(path).fileName().toStdString()).value_or(SrvidFormat::srvid);
  const QString format_name = from_utf8(srvid_file_name(format));
  if (const std::optional<SrvidFormat> layout = srvid_format(slot_choices());
      layout && *layout != format) {
    dialogs_->show_error(root_, QStringLiteral("Слоты задают строки формата %1, а файл %2 "
                                               "читается в формате %3: выберите шаблон %3.")
                                    .arg(from_utf8(srvid_file_name(*layout)), shown, format_name));
    return;
  }
  try {
    const std::string path_text = path.toStdString();
    const StampedBytes old = read_stamped_file(path_text, kMaxSrvidFileBytes);
    const std::string_view old_bytes(old.bytes.data(), old.bytes.size());
    const std::string lines = ui_.output->text().toStdString();
    std::optional<MergeResult> kept, pruned;
    try {
      kept = merge_srvid(old_bytes, lines, format, {false});
      pruned = merge_srvid(old_bytes, lines, format, {true});
    } catch (const SrvidLineError& e) {
      dialogs_->show_error(root_, QStringLiteral("Строка %1 не запись формата %2: %3")
                                      .arg(QString::number(static_cast<qulonglong>(e.line())),
                                           format_name, from_utf8(e.text())));
      return;
    }
    const std::optional<bool> prune = dialogs_->confirm_update(
        root_, {shown, format_name, outcome_of(kept->report), outcome_of(pruned->report)});
    if (!prune) return;
    const MergeResult& merged = *prune ? *pruned : *kept;
    if (merged.bytes != old_bytes) {
      std::optional<OutputFile> file(std::in_place, path_text, OutputTarget::regular_file);
      file->write(merged.bytes);
      if (!file->commit_if_unchanged(path_text, old.stamp)) {
        file.reset();  // the lock is not held while the box waits
        dialogs_->show_error(root_, QStringLiteral("Файл %1 изменился, пока его обновляли; он "
                                                   "оставлен как был.")
                                        .arg(shown));
        return;
      }
    }
    set_status(QStringLiteral("Обновлён файл %1: %2").arg(shown, update_counts(merged.report)));
  } catch (const std::exception&) {
    dialogs_->show_error(root_, failure_text(Action::update, shown));
  }
}

}  // namespace varrowby
