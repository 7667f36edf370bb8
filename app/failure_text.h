// SPDX-FileCopyrightText: 2026 The Varrowby developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// The words the window shows in its "Ошибка" box when reading a page or saving fails.

#include <QString>

namespace varrowby {

// The actions that can fail, for the words of their failures.
enum class Action { generate, save, update };

// Returns the words the window shows for the failure being handled (call it from a catch
// block), of `action` on the file at `path`: the action and the file, then the system's
// description of the error. A missing page has words of its own.
QString failure_text(Action action, const QString& path);

}  // namespace varrowby
