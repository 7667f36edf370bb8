#include "app/app.h"

#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QShortcut>
#include <QStyle>
#include <QVBoxLayout>
#include <QWidget>
#include <cerrno>
#include <exception>
#include <string>
#include <system_error>

#include "common/version.h"
#include "lines/compose.h"
#include "page/channel_page.h"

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

QPushButton* button(const QString& text, int chars = 0) {
  auto* push = new QPushButton(text);
  if (chars > 0) push->setFixedWidth(chars * char_width(push) + 12);
  return push;
}

// Returns the local path of a dragged HTML page, or "".
QString dropped_page(const QMimeData* mime) {
  if (!mime || !mime->hasUrls() || mime->urls().size() != 1) return QString();
  const QString path = mime->urls().constFirst().toLocalFile();
  const QString suffix = QFileInfo(path).suffix().toLower();
  return (suffix == QLatin1String("htm") || suffix == QLatin1String("html")) ? path : QString();
}

// Returns the operating system's description of a failed file operation: Qt leaves
// "Unknown error" for short writes, while errno still names the cause.
QString system_error_text(const QFileDevice& file, int error) {
  if (error != 0) return QString::fromStdString(std::generic_category().message(error));
  return file.errorString();
}

}  // namespace

App::App(QWidget* root_window, std::unique_ptr<Dialogs> dialogs)
    : QObject(root_window),
      root(root_window),
      format_fields(slot_choices()),
      dialogs_(dialogs ? std::move(dialogs) : std::make_unique<QtDialogs>()) {
  root->setWindowTitle(QStringLiteral("Varrowby v") + QString::fromUtf8(kVersion));
  root->resize(1200, 850);

  auto* stack = new QVBoxLayout(root);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(0);
  stack->addWidget(padded(path_block(), 0, 10, 0, 10), 0, Qt::AlignHCenter);
  stack->addWidget(padded(symbol_block(), 0, 10, 0, 10), 0, Qt::AlignHCenter);
  stack->addWidget(padded(format_block(), 0, 15, 0, 15), 0, Qt::AlignHCenter);
  stack->addWidget(padded(button_block(), 0, 15, 0, 15), 0, Qt::AlignHCenter);
  stack->addWidget(output_block(), 1);  // fills the rest and grows with the window
  connect_actions();
}

QWidget* App::path_block() {
  // The page path with Browse, and the CAID.
  auto* block = new QWidget;
  auto* grid = tight_grid(block);
  html_path_var = entry(80);
  browse_button = button(QStringLiteral("Browse"));
  grid->addWidget(padded(new QLabel(QStringLiteral("HTML (Lyngsat):")), 5, 0, 5, 0), 0, 0,
                  Qt::AlignCenter);
  grid->addWidget(padded(html_path_var, 5, 0, 5, 0), 0, 1, Qt::AlignCenter);
  grid->addWidget(padded(browse_button, 5, 0, 5, 0), 0, 2, Qt::AlignCenter);
  caid_var = entry(15, QStringLiteral("0B00"));
  grid->addWidget(new QLabel(QStringLiteral("CAID:")), 1, 0, Qt::AlignCenter);
  grid->addWidget(caid_var, 1, 1, Qt::AlignLeft | Qt::AlignVCenter);
  return block;
}

QWidget* App::symbol_block() {
  // symbol1 to symbol4 in the first row, symbol5 to symbol8 below.
  constexpr int kPerRow = static_cast<int>(kSymbolCount) / 2;
  auto* block = new QWidget;
  auto* grid = tight_grid(block);
  for (int i = 0; i < static_cast<int>(kSymbolCount); ++i) {
    auto* label = new QLabel(QStringLiteral("symbol%1:").arg(i + 1));
    symbol_vars[static_cast<std::size_t>(i)] = entry(15);
    grid->addWidget(padded(label, 5, 3, 5, 3), i / kPerRow, 2 * (i % kPerRow), Qt::AlignCenter);
    grid->addWidget(padded(symbol_vars[static_cast<std::size_t>(i)], 5, 0, 5, 0), i / kPerRow,
                    2 * (i % kPerRow) + 1, Qt::AlignCenter);
  }
  return block;
}

QWidget* App::format_block() {
  // The slot menus in two rows, each starting empty.
  constexpr int kPerRow = static_cast<int>(kSlotCount) / 2;
  auto* block = new QWidget;
  auto* layout = new QVBoxLayout(block);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(new QLabel(QStringLiteral("Формат строки (16 полей)")), 0, Qt::AlignHCenter);
  auto* slots_widget = new QWidget;
  auto* grid = tight_grid(slots_widget);
  for (int i = 0; i < static_cast<int>(kSlotCount); ++i) {
    auto* menu = new QComboBox;
    menu->addItems(format_fields);
    menu->setCurrentIndex(static_cast<int>(format_fields.size()) - 1);
    menu->setMinimumContentsLength(10);
    menu->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    menu->setMaxVisibleItems(static_cast<int>(format_fields.size()));
    format_vars[static_cast<std::size_t>(i)] = menu;
    grid->addWidget(padded(menu, 4, 4, 4, 4), i / kPerRow, i % kPerRow, Qt::AlignCenter);
  }
  layout->addWidget(slots_widget, 0, Qt::AlignHCenter);
  return block;
}

QWidget* App::button_block() {
  auto* block = new QWidget;
  auto* grid = tight_grid(block);
  generate_button = button(QStringLiteral("Создать oscam.kelvarn"), 30);
  save_button = button(QStringLiteral("💾 Сохранить файл"), 30);
  grid->addWidget(padded(generate_button, 40, 0, 40, 0), 0, 0, Qt::AlignCenter);
  grid->addWidget(padded(save_button, 40, 0, 40, 0), 0, 1, Qt::AlignCenter);
  return block;
}

QWidget* App::output_block() {
  output = new QPlainTextEdit;
  output->setLineWrapMode(QPlainTextEdit::NoWrap);
  output->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  return padded(output, 10, 10, 10, 10);
}

void App::connect_actions() {
  connect(browse_button, &QPushButton::clicked, this, &App::browse_html);
  connect(generate_button, &QPushButton::clicked, this, &App::generate);
  connect(save_button, &QPushButton::clicked, this, &App::save_to_file);

  // Keyboard shortcuts beside the buttons.
  const auto shortcut = [this](QKeySequence keys, void (App::*action)()) {
    auto* s = new QShortcut(keys, root);
    connect(s, &QShortcut::activated, this, action);
  };
  shortcut(QKeySequence(Qt::CTRL | Qt::Key_O), &App::browse_html);
  shortcut(QKeySequence(Qt::CTRL | Qt::Key_Return), &App::generate);
  shortcut(QKeySequence(Qt::CTRL | Qt::Key_Enter), &App::generate);
  shortcut(QKeySequence(Qt::CTRL | Qt::Key_S), &App::save_to_file);
  browse_button->setToolTip(QStringLiteral("Ctrl+O"));
  generate_button->setToolTip(QStringLiteral("Ctrl+Enter"));
  save_button->setToolTip(QStringLiteral("Ctrl+S"));

  // A page dropped anywhere on the window, the entries included, fills the path entry.
  root->setAcceptDrops(true);
  root->installEventFilter(this);
  html_path_var->installEventFilter(this);
  output->viewport()->installEventFilter(this);
}

App::~App() = default;

bool App::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
      auto* drag = static_cast<QDragMoveEvent*>(event);
      if (dropped_page(drag->mimeData()).isEmpty()) break;
      drag->acceptProposedAction();
      return true;
    }
    case QEvent::Drop: {
      auto* drop = static_cast<QDropEvent*>(event);
      const QString page = dropped_page(drop->mimeData());
      if (page.isEmpty()) break;
      html_path_var->setText(page);
      drop->acceptProposedAction();
      return true;
    }
    default:
      break;
  }
  return QObject::eventFilter(watched, event);
}

void App::browse_html() {
  const QString path = dialogs_->open_html_file(root);
  if (!path.isEmpty()) html_path_var->setText(path);
}

void App::generate() {
  try {
    const std::vector<ChannelRecord> records = parse_lyngsat(html_path_var->text().toStdString());
    const std::string caid = caid_var->text().toStdString();
    SymbolTexts symbols;
    for (std::size_t i = 0; i < symbols.size(); ++i)
      symbols[i] = symbol_vars[i]->text().toStdString();
    Slots slots;
    for (std::size_t i = 0; i < slots.size(); ++i)
      slots[i] = format_vars[i]->currentText().toStdString();

    std::string text;
    append_lines(text, records, caid, symbols, slots, "\n");
    // One call fills the area, so that tens of thousands of lines show at once.
    output->setPlainText(QString::fromStdString(text));
  } catch (const std::exception& e) {
    dialogs_->show_error(root, QString::fromUtf8(e.what()));
  }
}

void App::save_to_file() {
  const QString path = dialogs_->save_text_file(root);
  if (path.isEmpty()) return;
  // The raw text keeps no-break spaces (plain text would turn them into spaces); block
  // and line separators become line breaks.
  QString text = output->document()->toRawText();
  text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
  text.replace(QChar::LineSeparator, QLatin1Char('\n'));
  text += QLatin1Char('\n');
  const QByteArray bytes = text.toUtf8();

  // Written through a temporary file that replaces the old one only when complete, so a
  // failed write never destroys the file that was there. The Text mode writes the
  // platform's line ends.
  QSaveFile file(path);
  errno = 0;
  if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) {
    dialogs_->show_error(root, system_error_text(file, errno));
    return;
  }
  errno = 0;
  if (file.write(bytes) != bytes.size()) {  // a short write is a failure too
    const QString error = system_error_text(file, errno);
    file.cancelWriting();
    dialogs_->show_error(root, error);
    return;
  }
  errno = 0;
  if (!file.commit()) dialogs_->show_error(root, system_error_text(file, errno));
}

}  // namespace varrowby
