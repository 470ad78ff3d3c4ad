#include "ui/kit/KelvoWording.h"

#include "platform/PlatformWording.h"

#include <QKeySequence>

QString KelvoWording::adapt(const QString& text) { return PlatformWording::adapt(text); }

QString KelvoWording::shortcut(const QString& portable) {
  return QKeySequence(portable, QKeySequence::PortableText).toString(QKeySequence::NativeText);
}
