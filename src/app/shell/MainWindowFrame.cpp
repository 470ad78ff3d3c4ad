#include "app/shell/MainWindowFrame.h"

#include <QStringList>
#include <algorithm>

QRect MainWindowFrame::defaultCenteredFrame(const QList<QRect>& visibleFrames) {
  const QRect base = visibleFrames.isEmpty() ? QRect(0, 0, kMaximumWidth, kMaximumHeight) : visibleFrames.first();
  const int width = std::clamp(base.width() - 64, kMinimumWidth, kMaximumWidth);
  const int height = std::clamp(base.height() - 64, kMinimumHeight, kMaximumHeight);
  // Centred on the base's centre, in real (not rounded-down) coordinates.
  const int x = base.x() + (base.width() - width) / 2;
  const int y = base.y() + (base.height() - height) / 2;
  return QRect(x, y, width, height);
}

QRect MainWindowFrame::visibleFrame(const QRect& frame, const QList<QRect>& visibleFrames) {
  for (const QRect& screen : visibleFrames)
    if (frame.intersects(screen)) return frame;
  return defaultCenteredFrame(visibleFrames);
}

QString MainWindowFrame::encode(const QRect& frame) {
  return QStringLiteral("%1 %2 %3 %4").arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height());
}

std::optional<QRect> MainWindowFrame::decode(const QString& text) {
  const QStringList parts = text.split(u' ', Qt::SkipEmptyParts);
  if (parts.size() != 4) return std::nullopt;
  int values[4];
  for (int i = 0; i < 4; ++i) {
    bool ok = false;
    values[i] = parts[i].toInt(&ok);
    if (!ok) return std::nullopt;
  }
  // A damaged size is no frame; the window then starts at its default.
  if (values[2] <= 0 || values[3] <= 0 || values[2] > 100000 || values[3] > 100000) return std::nullopt;
  return QRect(values[0], values[1], values[2], values[3]);
}
