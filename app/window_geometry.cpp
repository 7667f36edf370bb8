// SPDX-FileCopyrightText: 2026 The Varrowby developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/window_geometry.h"

#include <QEvent>
#include <QScreen>
#include <QStyle>
#include <QWidget>
#include <QWindow>

namespace varrowby {
namespace {

constexpr QSize kStartSize(1200, 850);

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

QSize start_size(QSize available, QMargins frame) {
  const QSize inside = available.shrunkBy(frame);
  return kStartSize.boundedTo(inside) == kStartSize ? kStartSize : inside;
}

WindowPlacement::WindowPlacement(QWidget* window) : QObject(window), window_(window) {
  // A screen too small for the whole window and its frame gets all of its free area.
  (void)window->winId();  // made now, so that Windows tells the frame before the window shows
  const QRect available = window->screen()->availableGeometry();
  window->resize(start_size(available.size(), window_frame(window)));
  if (window->size() != kStartSize) {
    window->move(available.topLeft());
    window->setWindowState(Qt::WindowMaximized);
  }
  window->installEventFilter(this);
}

bool WindowPlacement::eventFilter(QObject* watched, QEvent* event) {
  if (watched == window_ && (event->type() == QEvent::Move || event->type() == QEvent::Resize))
    keep_frame_on_screen();
  return QObject::eventFilter(watched, event);
}

// The frame of an X11 window is known only once the window manager has put it on: a frame
// larger than expected that runs off the screen makes the window maximized, once.
void WindowPlacement::keep_frame_on_screen() {
  if (frame_checked_ || !window_->isVisible() || !window_->windowHandle()) return;
  if (window_->windowHandle()->frameMargins().isNull()) return;
  frame_checked_ = true;
  if (window_->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)) return;
  if (!window_->screen()->availableGeometry().contains(window_->frameGeometry()))
    window_->setWindowState(Qt::WindowMaximized);
}

}  // namespace varrowby
