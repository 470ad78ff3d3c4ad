#pragma once
// Readies a QML engine for the program's modules (Kelvo.Kit, Kelvo.Main, ...).
class QQmlEngine;

namespace KelvoQml {
// Qt 6.4 does not yet look under qrc:/qt/qml, where the modules live.
void prepareEngine(QQmlEngine& engine);
}
