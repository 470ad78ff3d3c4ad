#pragma once
// QML's way to AccessibilityAnnouncement (platform/AccessibilityAnnouncement.h):
// `announce` brings an element's new name and description to assistive
// technologies without moving the keyboard focus. QML reads it as the
// `KelvoAccessibility` singleton.
#include "platform/AccessibilityAnnouncement.h"
#include "ui/kit/KelvoAccessibleReach.h"
#include "ui/kit/KelvoModal.h"

#include <QAccessible>
#include <QMetaObject>
#include <QObject>
#include <QQmlContext>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlregistration.h>

class KelvoAccessibility : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  using QObject::QObject;
  // The element is made anew first (a new place on the bus): a screen reader
  // still on it from the last announcement (a second new page in a row)
  // would say nothing of a focus on it.
  Q_INVOKABLE void announce(QObject* element) const {
    if (QAccessibleInterface* old = element ? QAccessible::queryAccessibleInterface(element) : nullptr)
      QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(old));
    AccessibilityAnnouncement::announce(element);
  }
  // The focused element said again with its new name or description
  // (AccessibilityAnnouncement::sayAgain): only while it has the keys.
  Q_INVOKABLE void sayAgain(QQuickItem* focused) const {
    if (focused && focused->hasActiveFocus()) AccessibilityAnnouncement::sayAgain(focused);
  }
  // An item's value changed (its `value`): a screen reader speaks that of
  // the focused element. Qt Quick reports it for its own controls only.
  Q_INVOKABLE void valueChanged(QObject* item) const {
    if (!item) return;
    QAccessibleValueChangeEvent event(item, item->property("value"));
    QAccessible::updateAccessibility(&event);
  }
  // A notification (`Accessible.Notification`) is spoken as it shows: this
  // shows it once more, for a new message in a line already shown.
  Q_INVOKABLE void showAgain(QObject* notification) const { AccessibilityAnnouncement::showAgain(notification); }

  // A screen reader's press (or toggle) on a Qt Quick Controls button does what
  // a click does: a checkable one toggles and says so, then it is clicked. This
  // Qt's buttons have no press action of their own, so each button base type
  // routes its accessiblePressAction() (and accessibleToggleAction()) here: the
  // functions Qt calls for the actions a button's role lists, where a handler
  // would list them a second time. A disabled button is not pressed, as a
  // click would not reach it.
  Q_INVOKABLE void press(QObject* button) const {
    if (!button || !button->property("enabled").toBool()) return;
    if (button->property("checkable").toBool()) {
      QMetaObject::invokeMethod(button, "toggle");
      QMetaObject::invokeMethod(button, "toggled");
    }
    QMetaObject::invokeMethod(button, "clicked");
  }

  // A pop-up is one element, a dialog, that QML's Accessible cannot reach (it
  // attaches to items only, and a Popup is none): this names and describes it,
  // as a screen reader announces it when it opens. The dialog is the pop-up's
  // content; the frame Qt puts round it is a focus scope, which as an element
  // would say it is focused whenever a control inside has the keys, so it is
  // left out (the content must not be a focus scope either). Left out of the
  // tree, it is still the content's parent on the bus: it is a plain pane
  // there, or a screen reader would say an unnamed dialog round the named one.
  Q_INVOKABLE void describePopup(QObject* popup, const QString& name, const QString& description = {}) const {
    auto* content = popup ? popup->property("contentItem").value<QQuickItem*>() : nullptr;
    QQuickItem* frame = content ? content->parentItem() : nullptr;
    QQmlContext* context = qmlContext(popup);
    if (!frame || !context) return;
    QQmlProperty(frame, QStringLiteral("Accessible.ignored"), context).write(true);
    QQmlProperty(frame, QStringLiteral("Accessible.role"), context).write(int(QAccessible::Pane));
    QQmlProperty(content, QStringLiteral("Accessible.role"), context).write(int(QAccessible::Dialog));
    QQmlProperty(content, QStringLiteral("Accessible.name"), context).write(name);
    QQmlProperty(content, QStringLiteral("Accessible.description"), context).write(description);
  }

  // Leaves an item a control is drawn with out of the tree, where QML's own
  // Accessible cannot reach it: a pop-up button's text field (a combo box's
  // content) is no unnamed editable text of its own.
  Q_INVOKABLE void leaveOut(QQuickItem* item) const {
    QQmlContext* context = item ? qmlContext(item) : nullptr;
    if (!context && item && item->parentItem()) context = qmlContext(item->parentItem());
    if (context) QQmlProperty(item, QStringLiteral("Accessible.ignored"), context).write(true);
  }

  // The keys round an alert. As it opens: the control that has the keys of
  // `inWindow`'s window (an item or a pop-up of it), where no card is open
  // over the window yet; else none. As it closes: where the keys rest on no
  // control in reach, they go back to `before` if it is one still; false
  // leaves them for the screen to place. Never behind a card still open.
  Q_INVOKABLE QQuickItem* keysBeforeAlert(QObject* inWindow) const {
    QQuickWindow* const window = windowOf(inWindow);
    if (!window || KelvoModal::topRoot(window)) return nullptr;
    QQuickItem* const focused = window->activeFocusItem();
    return isControlInReach(focused, window) ? focused : nullptr;
  }
  Q_INVOKABLE bool giveKeysBack(QObject* inWindow, QQuickItem* before) const {
    QQuickWindow* const window = windowOf(inWindow);
    if (!window) return false;
    if (isControlInReach(window->activeFocusItem(), window)) return true;
    if (!isControlInReach(before, window)) return false;
    before->forceActiveFocus(Qt::OtherFocusReason);
    return before->hasActiveFocus();
  }

  // An announcer that speaks for the whole window (a session's start or end)
  // goes inside the card on top of `home`'s window, if any, else back into
  // `home`: behind a card it would be out of reach. Its element is made anew
  // in its new place.
  Q_INVOKABLE void placeInReach(QQuickItem* announcer, QQuickItem* home) const {
    if (!announcer || !home || !home->window()) return;
    QQuickItem* card = KelvoModal::topRoot(home->window());
    QQuickItem* place = card ? card : home;
    if (announcer->parentItem() == place) return;
    if (QAccessibleInterface* old = QAccessible::queryAccessibleInterface(announcer))
      QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(old));
    announcer->setParentItem(place);
  }

  // Whether the card on top of the item's window (KelvoModal) lies over it.
  Q_INVOKABLE bool isCovered(QQuickItem* item) const { return item && KelvoModal::covers(item); }

  using Sink = AccessibilityAnnouncement::Sink;
  static void setSink(Sink sink) { AccessibilityAnnouncement::setSink(std::move(sink)); }

 private:
  static QQuickWindow* windowOf(QObject* object) {
    if (auto* window = qobject_cast<QQuickWindow*>(object)) return window;
    if (auto* item = qobject_cast<QQuickItem*>(object)) return item->window();
    // A pop-up: the item it belongs to.
    auto* holder = object ? object->property("parent").value<QQuickItem*>() : nullptr;
    return holder ? holder->window() : nullptr;
  }
  // A shown, enabled Tab stop that assistive technologies reach.
  static bool isControlInReach(QQuickItem* item, QQuickWindow* window) {
    return item && item->window() == window && item != window->contentItem() && item->isVisible() &&
           item->isEnabled() && item->activeFocusOnTab() && !KelvoAccessibleReach::isOutOfReach(item);
  }
};
