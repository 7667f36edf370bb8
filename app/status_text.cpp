// SPDX-FileCopyrightText: 2026 The Varrowby developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/status_text.h"

#include <array>

namespace varrowby {
namespace {

// What the window says of each limit of Oscam's that lines pass.
const std::array<QString, kOscamLimitCount> kLimitWords = {
    QStringLiteral("provider, name, type и description вместе длиннее 124 байт, Oscam их обрежет"),
    QStringLiteral("SID больше FFFF, Oscam прочтёт его как другой канал"),
    QStringLiteral("CAID больше FFFF, Oscam прочтёт его как другой CAID"),
    QStringLiteral("128 CAID и больше, Oscam не загрузит весь файл"),
    QStringLiteral("CAID не список шестнадцатеричных чисел через запятую, Oscam прочтёт FFFF"),
    QStringLiteral("имя длиннее 31 байта, Oscam покажет его обрезанным"),
};

QString number(std::uint64_t n) { return QString::number(static_cast<qulonglong>(n)); }

}  // namespace

QString note_text(const Note& note) {
  switch (note.kind) {
    case NoteKind::another_design:
      return QStringLiteral(
                 "номер сервиса в первой ячейке у %1 из %2 строк таблиц: это не страница "
                 "пакета LyngSat")
          .arg(number(note.lines), number(note.of));
    case NoteKind::oscam_limit:
      return QStringLiteral("%1: строк %2 (первая: %3)")
          .arg(kLimitWords[static_cast<std::size_t>(note.limit)], number(note.lines),
               number(note.first_line));
    case NoteKind::many_lines:
      return QStringLiteral(
                 "строк больше %1: Oscam предупредит о высокой нагрузке на процессор и "
                 "медленных ответах ECM")
          .arg(number(kOscamManyLines));
  }
  return {};
}

QString generated_status(std::uint64_t lines, std::uint64_t tables,
                         const std::vector<Note>& notes) {
  QString status =
      QStringLiteral("строк: %1, таблиц каналов: %2").arg(number(lines), number(tables));
  for (const Note& note : notes) status += QStringLiteral("; ") + note_text(note);
  return status;
}

QString saved_status(const QString& path, std::uint64_t lines) {
  return QStringLiteral("Сохранено в %1: строк %2").arg(path, number(lines));
}

QString update_counts(const MergeReport& report) {
  QString counts =
      QStringLiteral("добавлено: %1, изменено: %2, без изменений: %3, нет на странице: %4 (%5)")
          .arg(number(report.added), number(report.changed), number(report.unchanged),
               number(report.not_on_pages),
               report.pruned ? QStringLiteral("удалены") : QStringLiteral("оставлены"));
  if (report.duplicates != 0) {
    counts += QStringLiteral(", строк, которые Oscam не читает: %1").arg(number(report.duplicates));
  }
  if (report.bom_removed) counts += QStringLiteral(", метка BOM в начале убрана");
  if (!report.long_lines.empty()) {
    counts += QStringLiteral(", строк длиннее 16384 байт (оставлены): %1")
                  .arg(number(report.long_lines.size()));
  }
  return counts;
}

std::uint64_t line_count(const QString& text) {
  const auto breaks = static_cast<std::uint64_t>(text.count(QLatin1Char('\n')));
  return breaks + (!text.isEmpty() && !text.endsWith(QLatin1Char('\n')) ? 1 : 0);
}

}  // namespace varrowby
