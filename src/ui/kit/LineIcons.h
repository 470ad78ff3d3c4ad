#pragma once
// The line icon set: names, weights and the resolver that turns a system-style
// or application name into a name the set has. The set's drawings are bundled
// as resources under :/kelvo/icons/<weight>/ by the build.
#include <QByteArray>
#include <QColor>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <utility>

namespace KelvoIconWeight {
Q_NAMESPACE
QML_ELEMENT
enum Weight { Regular, Bold, Fill, Duotone };
Q_ENUM_NS(Weight)
}  // namespace KelvoIconWeight

namespace LineIcons {

// Every icon name of the bundled set, read once from the resources.
const QSet<QString>& names();
// Requested name -> icon name, in table order.
const QList<std::pair<QString, QString>>& aliases();

// A name in `names`, or "circle": the alias table first, then the name itself,
// then the name without ".fill" and with dots turned into hyphens.
QString resolve(const QString& name, const QSet<QString>& names);
QString resolve(const QString& name);

QString resourcePath(const QString& iconName, KelvoIconWeight::Weight weight);
// The icon's drawing with its ink set to `colour`; empty when the set lacks it.
QByteArray tintedSvg(const QString& iconName, KelvoIconWeight::Weight weight, const QColor& colour);

}  // namespace LineIcons
