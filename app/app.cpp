// SPDX-FileCopyrightText: 2026 The Varrowby developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/app.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QStyle>
#include <QTextDocument>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>
#include <exception>
#include <new>
#include <optional>
#include <string>
#include <string_view>

#include "app/reflow_layout.h"
#include "app/slot_menu.h"
#include "common/page_error.h"
#include "common/version.h"
#include "convert/pipeline.h"
#include "files/files.h"
#include "files/output_file.h"
#include "lines/compose.h"
#include "lines/line_end.h"

namespace varrowby {
namespace {

QStringList slot_choices() {
  QStringList choices;
  for (std::string_view field : format_fields) {
    choices << QString::fromUtf8(field.data(), static_cast<qsizetype>(field.size()));
  }
  return choices;
}

// Returns `widget` inside a container that leaves the given margins around it, the way
// padding around a grid cell or a stacked block looks.
QWidget* padded(QWidget* widget, int left, int top, int right, int bottom,
                Qt::Alignment alignment = Qt::Alignment()) {
  auto* box = new QWidget;
  auto* layout = new QHBoxLayout(box);
  layout->setContentsMargins(left, top, right, bottom);
  layout->setSpacing(0);
  layout->addWidget(widget, 0, alignment);
  return box;
}

QGridLayout* tight_grid(QWidget* owner) {
  auto* grid = new QGridLayout(owner);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setSpacing(0);
  return grid;
}

int char_width(const QWidget* widget) {
  return widget->fontMetrics().horizontalAdvance(QLatin1Char('0'));
}

// Makes a one-line entry `chars` characters wide, its frame and text margins on top.
QLineEdit* entry(int chars, const QString& text = QString()) {
  auto* line = new QLineEdit(text);
  const int frame = line->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, line);
  line->setFixedWidth(chars * char_width(line) + 2 * frame + 4);
  return line;
}

// A one-line entry `chars` characters wide where the window has room, narrowing to a
// quarter of that where it has not.
class ShrinkingEntry : public QLineEdit {
 public:
  explicit ShrinkingEntry(int chars) {
    const int frame = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this);
    setMaximumWidth(chars * char_width(this) + 2 * frame + 4);
    setMinimumWidth(chars / 4 * char_width(this) + 2 * frame + 4);
  }
  QSize sizeHint() const override { return {maximumWidth(), QLineEdit::sizeHint().height()}; }
};

// Makes a label whose mnemonic moves the focus to `buddy`.
QLabel* label(const QString& text, QWidget* buddy) {
  auto* made = new QLabel(text);
  made->setBuddy(buddy);
  return made;
}

QPushButton* button(const QString& text, int chars = 0) {
  auto* push = new QPushButton(text);
  if (chars > 0) push->setFixedWidth(chars * char_width(push) + 12);
  return push;
}

// Returns the local path of a dragged HTML page, or "".
QString dropped_page(const QMimeData* mime) {
  if (mime->urls().size() != 1) return QString();
  const QString path = mime->urls().constFirst().toLocalFile();
  const QString suffix = QFileInfo(path).suffix().toLower();
  return (suffix == QLatin1String("htm") || suffix == QLatin1String("html")) ? path : QString();
}

// The blocks above the output area, at their natural size while the window holds them
// and scrolling when it is narrower or lower.
class BlocksArea : public QScrollArea {
 public:
  explicit BlocksArea(QWidget* blocks) {
    setWidget(blocks);
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::NoFocus);  // the path entry keeps the first focus
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
  }

  // The blocks' natural size at the present width (rows of slots wrap where the window is
  // narrow), and room for the horizontal scroll bar while it shows.
  QSize sizeHint() const override {
    QSize size = widget()->sizeHint();
    hint_width_ = width();
    size.setHeight(blocks_height());
    hint_has_bar_ = needs_horizontal_bar();
    if (hint_has_bar_) size.rheight() += horizontalScrollBar()->sizeHint().height();
    return size;
  }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QScrollArea::resizeEvent(event);
    if (needs_horizontal_bar() != hint_has_bar_ || width() != hint_width_) updateGeometry();
  }

 private:
  bool needs_horizontal_bar() const { return width() < widget()->minimumSizeHint().width(); }
  int blocks_height() const {
    const int w = qMax(width(), widget()->minimumSizeHint().width());
    return widget()->hasHeightForWidth() ? widget()->heightForWidth(w)
                                         : widget()->sizeHint().height();
  }
  mutable bool hint_has_bar_ = false;  // whether the last size hint made room for the bar
  mutable int hint_width_ = -1;        // the width the last size hint was made for
};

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

// Returns the text of `area` as the user sees it and Save writes it: the raw text keeps
// no-break spaces (plain text would turn them into spaces); block and line separators
// become line breaks.
QString area_text(const QPlainTextEdit* area) {
  QString text = area->document()->toRawText();
  text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
  text.replace(QChar::LineSeparator, QLatin1Char('\n'));
  return text;
}

QList<QKeySequence> undo_keys() { return QKeySequence::keyBindings(QKeySequence::Undo); }

// The platform's Redo keys, and Ctrl+Y everywhere.
QList<QKeySequence> redo_keys() {
  QList<QKeySequence> keys = QKeySequence::keyBindings(QKeySequence::Redo);
  if (!keys.contains(QKeySequence(Qt::CTRL | Qt::Key_Y)))
    keys << QKeySequence(Qt::CTRL | Qt::Key_Y);
  return keys;
}

bool is_plain_return(const QKeyEvent* key) {
  return (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
         (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

// The two actions that can fail, for the words of their failures.
enum class Action { generate, save };

// Returns the words the window shows for the failure being handled, of `action` on the
// file at `path`: the action and the file, then the system's description of the error.
// A missing page has words of its own.
QString failure_text(Action action, const QString& path) {
  const QString failed = action == Action::generate
                             ? QStringLiteral("Не удалось прочитать файл %1: %2")
                             : QStringLiteral("Не удалось сохранить файл %1: %2");
  try {
    throw;
  } catch (const PageError& e) {
    // The window's rule: a page it cannot find, also behind a folder the user may not
    // enter, is not found.
    if (e.kind() == PageError::Kind::not_found || e.kind() == PageError::Kind::hidden ||
        e.kind() == PageError::Kind::not_a_regular_file) {
      return QStringLiteral("HTML файл не найден");
    }
    return failed.arg(path, QString::fromUtf8(e.what()));
  } catch (const std::bad_alloc&) {
    return failed.arg(path, QStringLiteral("недостаточно памяти"));
  } catch (const OutputError& e) {
    const QString what = QString::fromUtf8(e.what());
    const QString place = QDir::toNativeSeparators(QString::fromUtf8(e.place()));
    switch (e.kind()) {
      case OutputError::Kind::temporary_folder:
        return failed.arg(path, QStringLiteral("временная папка %1: %2").arg(place, what));
      case OutputError::Kind::partly_written:
        return failed.arg(path, what) +
               QStringLiteral("\nФайл записан частично; полная копия сохранена в %1").arg(place);
      case OutputError::Kind::output:
        break;
    }
    return failed.arg(path, what);
  } catch (const std::exception& e) {
    return failed.arg(path, QString::fromUtf8(e.what()));
  }
}

}  // namespace

QSize start_size(QSize available, QMargins frame) {
  const QSize inside = available.shrunkBy(frame);
  return QSize(1200, 850).boundedTo(inside) == QSize(1200, 850) ? QSize(1200, 850) : inside;
}

QString page_path(const QString& typed, bool windows_names) {
  const QChar quote = QLatin1Char('"');
  if (windows_names && typed.size() >= 2 && typed.startsWith(quote) && typed.endsWith(quote))
    return typed.mid(1, typed.size() - 2);
  return typed;
}

QFont output_font() {
  QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
#ifdef Q_OS_WIN
  // Qt's fixed font on Windows is Courier New alone: without it (as under Wine) any
  // proportional font could stand in.
  font.setFamilies({QStringLiteral("Consolas"), QStringLiteral("Courier New")});
#endif
  font.setStyleHint(QFont::Monospace);
  font.setFixedPitch(true);
  if (!QFontInfo(font).fixedPitch()) {
    // None of the families asked for is there, and the hint found no stand-in (Wine has
    // neither Consolas nor Courier New): take the first fixed-pitch family that scales.
    const QStringList families = QFontDatabase::families(QFontDatabase::Latin);
    for (const QString& family : families) {
      if (QFontDatabase::isFixedPitch(family) && QFontDatabase::isSmoothlyScalable(family) &&
          !QFontDatabase::isPrivateFamily(family)) {
        font.setFamilies({family});
        break;
      }
    }
  }
  return font;
}

namespace {

// Returns the frame the window system puts around `window`: on Windows known as soon as the
// window exists; on X11 only once the window manager has framed it, so until then a title
// bar and borders as the style draws them.
QMargins window_frame(QWidget* window) {
  const QMargins known =
      window->windowHandle() ? window->windowHandle()->frameMargins() : QMargins();
  if (!known.isNull()) return known;
  const int title = window->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, window);
  const int border =
      window->style()->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, window);
  return QMargins(border, title + border, border, border);
}

}  // namespace

App::App(QWidget* root_window, std::unique_ptr<Dialogs> dialogs)
    : QObject(root_window),
      root(root_window),
      format_fields(slot_choices()),
      dialogs_(dialogs ? std::move(dialogs) : std::make_unique<QtDialogs>()) {
  root->setWindowTitle(QStringLiteral("Varrowby v") + QString::fromUtf8(kVersion));
  // A screen too small for the whole window and its frame gets all of its free area.
  (void)root->winId();  // made now, so that Windows tells the frame before the window shows
  const QRect available = root->screen()->availableGeometry();
  root->resize(start_size(available.size(), window_frame(root)));
  if (root->size() != QSize(1200, 850)) {
    root->move(available.topLeft());
    root->setWindowState(Qt::WindowMaximized);
  }
  browse_folder_ = save_folder_ = QDir::currentPath();

  // The four blocks above the output area scroll together when the window is too small.
  auto* blocks = new QWidget;
  auto* stack = new QVBoxLayout(blocks);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(0);
  // The blocks whose rows wrap centre themselves in the whole width.
  stack->addWidget(padded(path_block(), 0, 10, 0, 10), 0, Qt::AlignHCenter);
  stack->addWidget(padded(symbol_block(), 0, 10, 0, 10));
  stack->addWidget(padded(format_block(), 0, 15, 0, 15));
  stack->addWidget(padded(button_block(), 0, 15, 0, 15));
  auto* window_stack = new QVBoxLayout(root);
  window_stack->setContentsMargins(0, 0, 0, 0);
  window_stack->setSpacing(0);
  window_stack->addWidget(new BlocksArea(blocks));
  window_stack->addWidget(output_block(), 1);  // fills the rest and grows with the window
  connect_actions();
}

QWidget* App::path_block() {
  // The page path with Browse, and the CAID.
  auto* block = new QWidget;
  auto* grid = tight_grid(block);
  html_path_var = new ShrinkingEntry(80);
  browse_button = button(QStringLiteral("&Browse"));
  grid->addWidget(padded(label(QStringLiteral("&HTML (Lyngsat):"), html_path_var), 5, 0, 5, 0), 0,
                  0, Qt::AlignCenter);
  grid->addWidget(padded(html_path_var, 5, 0, 5, 0), 0, 1, Qt::AlignCenter);
  grid->addWidget(padded(browse_button, 5, 0, 5, 0), 0, 2, Qt::AlignCenter);
  caid_var = entry(15, QStringLiteral("0B00"));
  grid->addWidget(label(QStringLiteral("&CAID:"), caid_var), 1, 0, Qt::AlignCenter);
  grid->addWidget(caid_var, 1, 1, Qt::AlignLeft | Qt::AlignVCenter);
  html_path_var->setAccessibleName(QStringLiteral("HTML (Lyngsat)"));
  caid_var->setAccessibleName(QStringLiteral("CAID"));
  return block;
}

QWidget* App::symbol_block() {
  // symbol1 to symbol4 in the first row, symbol5 to symbol8 below; two or one to a row
  // where the window is narrow.
  auto* block = new QWidget;
  auto* rows = new ReflowLayout(block, {4, 2, 1});
  for (int i = 0; i < static_cast<int>(kSymbolCount); ++i) {
    QLineEdit* symbol = symbol_vars[static_cast<std::size_t>(i)] = entry(15);
    symbol->setAccessibleName(QStringLiteral("symbol%1").arg(i + 1));
    // The digit is the mnemonic: Alt+1 to Alt+8 reach the symbol entries.
    auto* symbol_label = label(QStringLiteral("symbol&%1:").arg(i + 1), symbol);
    auto* pair = new QWidget;
    auto* line = new QHBoxLayout(pair);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(0);
    line->addWidget(padded(symbol_label, 5, 3, 5, 3), 0, Qt::AlignCenter);
    line->addWidget(padded(symbol, 5, 0, 5, 0), 0, Qt::AlignCenter);
    rows->addWidget(pair);
  }
  return block;
}

QWidget* App::format_block() {
  // The slot menus in two rows of eight (four or eight rows where the window is narrow),
  // each starting empty.
  auto* block = new QWidget;
  auto* layout = new QVBoxLayout(block);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  install_slot_accessibility();
  auto* heading = new QLabel(QStringLiteral("Формат строки (%1 полей)").arg(kSlotCount));
  layout->addWidget(heading, 0, Qt::AlignHCenter);
  auto* slots_widget = new SlotGroup;
  heading->setBuddy(slots_widget);  // names the group for screen readers
  auto* grid = new ReflowLayout(slots_widget, {8, 4, 2});
  for (int i = 0; i < static_cast<int>(kSlotCount); ++i) {
    auto* menu = new SlotMenu(i + 1, format_fields);
    menu->setMinimumContentsLength(10);
    menu->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    menu->setMaxVisibleItems(static_cast<int>(format_fields.size()));
    format_vars[static_cast<std::size_t>(i)] = menu;
    grid->addWidget(padded(menu, 4, 4, 4, 4));
  }
  layout->addWidget(slots_widget);
  return block;
}

QWidget* App::button_block() {
  auto* block = new QWidget;
  auto* row = new ReflowLayout(block, {2, 1});  // one above the other where narrow
  generate_button = button(QStringLiteral("Создать &oscam.kelvarn"), 30);
  save_button = button(QStringLiteral("💾 Сохранить файл"), 30);
  row->addWidget(padded(generate_button, 40, 0, 40, 0));
  row->addWidget(padded(save_button, 40, 0, 40, 0));
  return block;
}

QWidget* App::output_block() {
  output = new QPlainTextEdit;
  output->setLineWrapMode(QPlainTextEdit::NoWrap);
  output->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // Lines of srvid fields align in a fixed-width font; Tab moves on, as the lines hold none.
  output->setFont(output_font());
  output->setTabChangesFocus(true);
  output->setMinimumHeight(4 * output->fontMetrics().lineSpacing());
  output->setAccessibleName(QStringLiteral("Output"));
  return padded(output, 10, 10, 10, 10);
}

void App::connect_actions() {
  connect(browse_button, &QPushButton::clicked, this, &App::browse_html);
  connect(generate_button, &QPushButton::clicked, this, &App::generate);
  connect(save_button, &QPushButton::clicked, this, &App::save_to_file);
  connect(html_path_var, &QLineEdit::returnPressed, this, &App::generate);

  // Keyboard shortcuts beside the buttons.
  const auto shortcut = [this](QKeySequence keys, void (App::*action)()) {
    auto* s = new QShortcut(keys, root);
    connect(s, &QShortcut::activated, this, action);
  };
  shortcut(QKeySequence(Qt::CTRL | Qt::Key_O), &App::browse_html);
  shortcut(QKeySequence(Qt::CTRL | Qt::Key_Return), &App::generate);
  shortcut(QKeySequence(Qt::CTRL | Qt::Key_Enter), &App::generate);
  shortcut(QKeySequence(Qt::CTRL | Qt::Key_S), &App::save_to_file);
  // Undo and Redo of the output area, Generate included, also while a button or a menu has
  // the focus; the entries keep the keys for their own history.
  for (const auto& [keys, action] :
       {std::pair{undo_keys(), &App::undo}, std::pair{redo_keys(), &App::redo}}) {
    for (const QKeySequence& key : keys) shortcut(key, action);
  }
  connect(output->document(), &QTextDocument::contentsChanged, this, [this] {
    if (!replacing_) redo_generate_ = false;  // an edit after Undo ends the way back
  });
  browse_button->setToolTip(QStringLiteral("Ctrl+O"));
  generate_button->setToolTip(QStringLiteral("Ctrl+Enter"));
  save_button->setToolTip(QStringLiteral("Ctrl+S"));
  for (QPushButton* push : {browse_button, generate_button, save_button})
    push->installEventFilter(this);

  // A page dropped anywhere on the window fills the path entry; any other file or address
  // is refused everywhere, while plain text still drops into the entries and the area.
  root->setAcceptDrops(true);
  root->installEventFilter(this);
  for (QLineEdit* line : root->findChildren<QLineEdit*>()) line->installEventFilter(this);
  output->installEventFilter(this);
  output->viewport()->installEventFilter(this);
}

App::~App() = default;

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
      if (event->type() == QEvent::Drop) html_path_var->setText(page);
      drop->acceptProposedAction();
      return true;
    }
    case QEvent::Move:
    case QEvent::Resize:
      if (watched == root) keep_frame_on_screen();
      break;
    case QEvent::KeyPress: {
      auto* key = static_cast<QKeyEvent*>(event);
      if (watched == output) {
        // The area's own Undo and Redo, with Generate's step after its own history.
        const QKeySequence pressed(key->keyCombination());
        if (undo_keys().contains(pressed)) {
          undo();
          return true;
        }
        if (redo_keys().contains(pressed)) {
          redo();
          return true;
        }
        break;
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

// The frame of an X11 window is known only once the window manager has put it on: a frame
// larger than expected that runs off the screen makes the window maximized, once.
void App::keep_frame_on_screen() {
  if (frame_checked_ || !root->isVisible() || !root->windowHandle()) return;
  if (root->windowHandle()->frameMargins().isNull()) return;
  frame_checked_ = true;
  if (root->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)) return;
  if (!root->screen()->availableGeometry().contains(root->frameGeometry()))
    root->setWindowState(Qt::WindowMaximized);
}

void App::browse_html() {
  const QString path = dialogs_->open_html_file(root, browse_folder_);
  if (path.isEmpty()) return;
  html_path_var->setText(QDir::toNativeSeparators(path));
  browse_folder_ = QFileInfo(path).absolutePath();
}

void App::generate() {
  const QString path = page_path(html_path_var->text());
  QString error;  // shown once the busy cursor is gone
  try {
    const BusyCursor busy;
    SymbolTexts symbols;
    for (std::size_t i = 0; i < symbols.size(); ++i)
      symbols[i] = symbol_vars[i]->text().toStdString();
    Slots slots;
    for (std::size_t i = 0; i < slots.size(); ++i)
      slots[i] = format_vars[i]->currentText().toStdString();

    // Nested channel tables can make millions of lines of a small page, more than the area
    // can show: such a result is counted before it is made, lines first, then bytes, and
    // refused.
    std::uint64_t count = 0;
    std::string text;
    LineBlocks lines(LineLayout(caid_var->text().toStdString(), symbols, slots, "\n"),
                     [&text](std::string& block) {
                       text += block;
                       block.clear();
                       return true;
                     });
    const OutputLimit shown{kMaxShownLines, kMaxShownBytes};
    PageHooks hooks;
    hooks.check = [&count](std::uint64_t lines_made) {
      count = lines_made;
      return count <= kMaxShownLines;
    };
    hooks.limit = &shown;
    std::optional<std::uint64_t> too_many_bytes;
    bool shown_all = false;
    try {
      shown_all = convert_page_file(path.toStdString(), lines, hooks) && lines.finish();
    } catch (const OutputLimitPassed& passed) {
      too_many_bytes = passed.bytes;
    }
    if (shown_all) {
      const QString shown_text = QString::fromStdString(text);
      std::string().swap(text);  // given back before the area makes its own copy
      replace_output(shown_text);
      // The lines are read and undone where they are: from an entry, Undo would take back
      // the entry's own typing instead of this Generate.
      output->setFocus(Qt::OtherFocusReason);
    } else {
      // What is over the bound is named: the lines, or the text's size in whole MB.
      const QString over =
          too_many_bytes
              ? QStringLiteral("текста: %1 МБ").arg((*too_many_bytes + (1u << 20) - 1) >> 20)
              : QStringLiteral("строк: %1").arg(count);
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
  if (!error.isEmpty()) dialogs_->show_error(root, error);
}

// Generate fills the area with one call, so that tens of thousands of lines show at once;
// the area's own history starts afresh there (recording the replacement would double its
// time and keep every earlier result in memory). Generate's step of Undo is kept here: the
// text before it, restored once the area has nothing older of its own to undo.
void App::replace_output(const QString& text) {
  undo_text_ = area_text(output);
  undo_generate_ = true;
  redo_generate_ = false;
  show_text(text);
}

void App::show_text(const QString& text) {
  replacing_ = true;
  output->setPlainText(text);
  replacing_ = false;
}

void App::undo() {
  if (output->document()->isUndoAvailable()) {
    output->undo();
  } else if (undo_generate_) {
    redo_text_ = area_text(output);
    show_text(undo_text_);
    undo_generate_ = false;
    redo_generate_ = true;
  }
}

void App::redo() {
  if (output->document()->isRedoAvailable()) {
    output->redo();
  } else if (redo_generate_) {
    undo_text_ = area_text(output);
    show_text(redo_text_);
    undo_generate_ = true;
    redo_generate_ = false;
  }
}

void App::save_to_file() {
  const QString path = dialogs_->save_text_file(root, save_folder_);
  if (path.isEmpty()) return;
  save_folder_ = QFileInfo(path).absolutePath();

  // Written by the converter's rules for --output (see OutputFile): a failed write never
  // destroys the file that was there. Making the bytes can run out of memory too, so it is
  // inside.
  try {
    const std::string bytes = with_line_ends((area_text(output) + QLatin1Char('\n')).toStdString());
    OutputFile file(path.toStdString());
    file.write(bytes);
    file.commit();
  } catch (const std::exception&) {
    dialogs_->show_error(root, failure_text(Action::save, QDir::toNativeSeparators(path)));
  }
}

}  // namespace varrowby
