#include "ui/kit/KelvoQml.h"

#include <QQmlEngine>

void KelvoQml::prepareEngine(QQmlEngine& engine) {
  const QString modules = QStringLiteral("qrc:/qt/qml");
  if (!engine.importPathList().contains(modules)) engine.addImportPath(modules);
}
