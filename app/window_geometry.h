// SPDX-FileCopyrightText: 2026 The Varrowby developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// Where the window starts and how big: 1200x850 where that and its frame fit the screen,
// maximized where not, also when the frame a window manager puts on later runs off.

#include <QMargins>
#include <QObject>
#include <QSize>

class QEvent;
class QWidget;

namespace varrowby {

// Returns the window's first size: 1200x850 when that and the window's `frame` fit in
// `available` (the free area of its screen); otherwise the room inside the frame, which the
// window fills maximized.
QSize start_size(QSize available, QMargins frame);

// Gives `window` its first size and place, and keeps its frame on the screen once the
// window manager has framed it. Lives as a child of the window.
class WindowPlacement : public QObject {
 public:
  explicit WindowPlacement(QWidget* window);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Maximizes the window when the frame the window manager gave it runs off the screen.
  void keep_frame_on_screen();

  QWidget* window_;
  bool frame_checked_ = false;  // whether the window's real frame has been seen
};

}  // namespace varrowby
