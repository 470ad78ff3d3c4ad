#pragma once
// Working the program's real Qt Quick windows as a user does: finding a shown
// item by its object name or its text, clicking its middle, typing into it.
// Every wait is bounded.
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

namespace QuickClicks {
// Items made by a repeater are not QObject children of it: walk the item tree.
inline QQuickItem* findItem(QQuickItem* from, const QString& name) {
  for (QQuickItem* child : from->childItems()) {
    if (child->objectName() == name && child->isVisible()) return child;
    if (QQuickItem* found = findItem(child, name)) return found;
  }
  return nullptr;
}

inline QQuickItem* findText(QQuickItem* from, const QString& text) {
  for (QQuickItem* child : from->childItems()) {
    if (child->isVisible() && child->property("text").toString() == text) return child;
    if (QQuickItem* found = findText(child, text)) return found;
  }
  return nullptr;
}

// The shown window holding a shown item of that name, and the item.
struct Found {
  QQuickWindow* window = nullptr;
  QQuickItem* item = nullptr;
  explicit operator bool() const { return item; }
};
inline Found findShown(const QString& name) {
  for (QWindow* w : QGuiApplication::topLevelWindows()) {
    auto* quick = qobject_cast<QQuickWindow*>(w);
    if (!quick || !quick->isVisible()) continue;
    if (QQuickItem* item = findItem(quick->contentItem(), name)) return {quick, item};
  }
  return {};
}

// An onboarding step fades in: clicks land once it is whole.
inline bool onboardingStepSettled(QQuickWindow* window) {
  const auto* content = window->contentItem()->findChild<QQuickItem*>(QStringLiteral("stepContent"));
  return !content || content->opacity() == 1;
}

// Clicks the middle of the item of that name in `window` once it shows and
// `ready` holds; false when it did not show within `ms`.
template <typename Ready>
bool click(QQuickWindow* window, const QString& name, Ready ready, int ms = 5000) {
  QQuickItem* item = nullptr;
  if (!QTest::qWaitFor([&] { return (item = findItem(window->contentItem(), name)) && ready(); }, ms)) return false;
  const QPoint at = item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
  QTest::mouseClick(window, Qt::LeftButton, {}, at);
  return true;
}
inline bool click(QQuickWindow* window, const QString& name, int ms = 5000) {
  return click(window, name, [] { return true; }, ms);
}

// The same in whichever shown window holds the item: a dialog may be a window of its own.
inline bool clickShown(const QString& name, int ms = 5000) {
  Found found;
  if (!QTest::qWaitFor([&] { return bool(found = findShown(name)); }, ms)) return false;
  return click(found.window, name, ms);
}

// Clicks into the field of that name and types `text`.
inline bool typeInto(const QString& name, const QString& text, int ms = 5000) {
  if (!clickShown(name, ms)) return false;
  const Found found = findShown(name);
  if (!found) return false;
  // A field that a dialog focused as it opened may keep the focus on the click without taking it again.
  if (!QTest::qWaitFor([&] { return found.item->hasActiveFocus(); }, 500)) found.item->forceActiveFocus();
  // Qt's key helpers type a whole string into widgets only: a window takes it key by key.
  for (const QChar c : text) QTest::keyClick(found.window, c.toLatin1());
  return true;
}
}  // namespace QuickClicks
