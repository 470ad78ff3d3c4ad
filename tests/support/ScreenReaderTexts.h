#pragma once
// Every Text of a window as an element of its own, a static text read by its
// text, unless the view says otherwise (a role of its own, or
// `Accessible.ignored`). Offscreen, a test that looks at which elements sit
// inside a control calls this after loading the view; what really reaches a
// screen reader, texts included, tst_screenreaderbus reads over the bus.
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
