// SPDX-FileCopyrightText: 2026 The Varrowby developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/failure_text.h"

#include <QDir>
#include <exception>
#include <new>

#include "common/page_error.h"
#include "files/output_file.h"
#include "lines/srvid_merge.h"

namespace varrowby {

QString failure_text(Action action, const QString& path) {
  const QString failed =
      action == Action::generate ? QStringLiteral("Не удалось прочитать файл %1: %2")
      : action == Action::save ? QStringLiteral("Не удалось сохранить файл %1: %2")
                               : QStringLiteral("Не удалось обновить файл %1: %2");
  try {
    throw;
  } catch (const PageError& e) {
    // The window's rule: a page it cannot find, also behind a folder the user may not
    // enter, is not found.
    if (action == Action::generate &&
        (e.kind() == PageError::Kind::not_found || e.kind() == PageError::Kind::hidden ||
         e.kind() == PageError::Kind::not_a_regular_file)) {
      return QStringLiteral("HTML файл не найден");
    }
    if (e.kind() == PageError::Kind::not_a_regular_file) {
      return failed.arg(path, QStringLiteral("не обычный файл"));
    }
    if (action == Action::update && e.kind() == PageError::Kind::too_large) {
      return failed.arg(path, QStringLiteral("больше 64 МБ, это не файл Oscam"));
    }
    return failed.arg(path, QString::fromUtf8(e.what()));
  } catch (const std::bad_alloc&) {
    return failed.arg(path, QStringLiteral("недостаточно памяти"));
  } catch (const OutputError& e) {
    const QString what = QString::fromUtf8(e.what());
    const QString place = QDir::toNativeSeparators(QString::fromUtf8(e.place()));
    switch (e.kind()) {
      case OutputError::Kind::temp_directory:
        return failed.arg(path, QStringLiteral("временная папка %1: %2").arg(place, what));
      case OutputError::Kind::partly_written:
        return failed.arg(path, what) +
               QStringLiteral("\nФайл записан частично; полная копия сохранена в %1").arg(place);
      case OutputError::Kind::not_a_regular_file:
        return failed.arg(path, QStringLiteral("не обычный файл"));
      case OutputError::Kind::output:
        break;
    }
    return failed.arg(path, what);
  } catch (const SrvidFileError& e) {
    return failed.arg(path, e.kind() == SrvidFileError::Kind::not_text
                                ? QStringLiteral("это не текстовый файл (в нём есть байт NUL)")
                                : QStringLiteral("больше 64 МБ, это не файл Oscam"));
  } catch (const std::exception& e) {
    return failed.arg(path, QString::fromUtf8(e.what()));
  }
}

}  // namespace varrowby
