#pragma once
// Readies a QML engine for the program's modules (Kelvo.Kit, Kelvo.Main, ...).
class QQmlEngine;

namespace KelvoQml {
// Qt 6.4 does not yet look under qrc:/qt/qml, where the modules live. Also
// installs the kit's accessibility factory (KelvoAccessibleReach).
void prepareEngine(QQmlEngine& engine);
}
