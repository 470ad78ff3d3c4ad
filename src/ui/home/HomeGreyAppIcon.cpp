/*
 * Paints the application's window icon in grey, centred in the item and with rounded corners. A
 * setter that gets a new value announces it and asks for a repaint; paint() then takes the icon
 * afresh, passes it through greyed() and draws it, so no picture is kept between paints.
 */
#include "ui/home/HomeGreyAppIcon.h"

#include <QGuiApplication>
#include <QIcon>
#include <QPainter>
#include <QPainterPath>
#include <QQuickWindow>
#include <algorithm>
#include <cmath>

HomeGreyAppIcon::HomeGreyAppIcon(QQuickItem* parent) : QQuickPaintedItem(parent) { setAntialiasing(true); }

void HomeGreyAppIcon::setCornerRadius(qreal radius) {
  if (qFuzzyCompare(cornerRadius_, radius)) return;
  cornerRadius_ = radius;
  emit cornerRadiusChanged();
  update();
}

void HomeGreyAppIcon::setContrast(qreal contrast) {
  if (qFuzzyCompare(contrast_, contrast)) return;
  contrast_ = contrast;
  emit contrastChanged();
  update();
}

// Pure red at contrast 0.5: luma 0.2126 gives (0.2126 - 0.5) * 0.5 + 0.5 = 0.3563, stored as 91.
// The clamp matters for contrasts above 1, which push values out of range.
QImage HomeGreyAppIcon::greyed(const QImage& image, qreal contrast) {
  QImage out = image.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < out.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
    for (int x = 0; x < out.width(); ++x) {
      const QRgb p = line[x];
      const qreal luma = (0.2126 * qRed(p) + 0.7152 * qGreen(p) + 0.0722 * qBlue(p)) / 255.0;
      const int v = int(std::lround(std::clamp((luma - 0.5) * contrast + 0.5, 0.0, 1.0) * 255));
      line[x] = qRgba(v, v, v, qAlpha(p));
    }
  }
  return out;
}

void HomeGreyAppIcon::paint(QPainter* painter) {
  const QIcon icon = QGuiApplication::windowIcon();
  if (icon.isNull()) return;
  const qreal dpr = window() ? window()->effectiveDevicePixelRatio() : 1.0;
  const QSizeF box = size();
  // Asked for in device pixels: a 100-unit box at ratio 2 requests 200 pixels.
  const QPixmap pixmap = icon.pixmap((box * dpr).toSize());
  if (pixmap.isNull()) return;
  const QImage grey = greyed(pixmap.toImage(), contrast_);
  const QSizeF fitted = QSizeF(grey.size()).scaled(box, Qt::KeepAspectRatio);
  const QRectF target((box.width() - fitted.width()) / 2, (box.height() - fitted.height()) / 2, fitted.width(),
                      fitted.height());
  QPainterPath clip;
  clip.addRoundedRect(target, cornerRadius_, cornerRadius_);
  painter->setRenderHint(QPainter::SmoothPixmapTransform);
  painter->setClipPath(clip);
  painter->drawImage(target, grey, QRectF(grey.rect()));
}
