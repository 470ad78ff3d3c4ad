/*
 * Shows an empty Qt Quick window and turns its first buffer swap into a line on stdout that a
 * parent process can wait for.
 */
#include "BareWindow.h"

#include "app/shell/MainWindowFrame.h"

#include <QGuiApplication>
#include <QQuickWindow>
#include <QScreen>
#include <csignal>
#include <cstdio>

int runBareWindow(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  QList<QRect> screens;
  if (QScreen* screen = QGuiApplication::primaryScreen()) screens << screen->availableGeometry();
  QQuickWindow window;
  window.setGeometry(MainWindowFrame::defaultCenteredFrame(screens));
  window.setColor(QColor(0xf2, 0xf4, 0xfa));
  QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [] {
    static bool reported = false;
    if (reported) return;
    reported = true;
    std::fputs("first-frame\n", stdout);
    // Piped stdout is fully buffered: unflushed, the line would stay here, and _Exit need not
    // write it out.
    std::fflush(stdout);
  }, Qt::DirectConnection);
  std::signal(SIGTERM, [](int) { std::_Exit(0); });
  window.show();
  return app.exec();
}
