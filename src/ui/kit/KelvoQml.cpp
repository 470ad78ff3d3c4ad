#include "ui/kit/KelvoQml.h"

#include <QQmlEngine>

#include "ui/kit/KelvoAccessibleReach.h"

void KelvoQml::prepareEngine(QQmlEngine& engine) {
  const QString modules = QStringLiteral("qrc:/qt/qml");
  if (!engine.importPathList().contains(modules)) engine.addImportPath(modules);
  // What the program's screens show assistive technologies goes through the kit's factory.
  KelvoAccessibleReach::install();
}
