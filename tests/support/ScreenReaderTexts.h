#pragma once
// What Qt Quick does to the texts of a window when a screen reader turns
// accessibility on: every Text becomes an element of its own, a static text
// read by its text, unless the view says otherwise (a role of its own, or
// `Accessible.ignored`). The offscreen platform has no accessibility bridge,
// so QAccessible::setActive() does nothing there; a test that looks at which
// elements a screen reader meets calls this after loading the view.
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlProperty>
#include <QQuickItem>
#include <QAccessible>

namespace ScreenReaderTexts {

inline void exposeAsWithAScreenReader(QQuickItem* root) {
  QList<QQuickItem*> pending{root};
  while (!pending.isEmpty()) {
    QQuickItem* at = pending.takeFirst();
    pending += at->childItems();
    if (!at->inherits("QQuickText")) continue;
    QQmlProperty role(at, QStringLiteral("Accessible.role"), qmlContext(at));
    if (!role.isValid() || role.read().toInt() != QAccessible::NoRole) continue;
    role.write(int(QAccessible::StaticText));
    QQmlProperty name(at, QStringLiteral("Accessible.name"), qmlContext(at));
    if (name.read().toString().isEmpty()) name.write(at->property("text"));
  }
}

}  // namespace ScreenReaderTexts
