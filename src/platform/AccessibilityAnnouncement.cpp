/*
 * Raises accessibility events on an element, in the order listed, through the installed sink or
 * else straight through Qt. The public functions differ mainly in which events they send, and a
 * null element sends none.
 */
#include "platform/AccessibilityAnnouncement.h"

#include <QAccessible>
#include <initializer_list>

namespace AccessibilityAnnouncement {
namespace {
Sink& sink() {
  static Sink s;
  return s;
}

void raise(QObject* element, std::initializer_list<QAccessible::Event> types) {
  if (!element) return;
  for (const QAccessible::Event type : types) {
    QAccessibleEvent event(element, type);
    if (sink()) sink()(event);
    else QAccessible::updateAccessibility(&event);
  }
}
}  // namespace

void setSink(Sink s) { sink() = std::move(s); }

void announce(QObject* element) {
  // The name and description first, so that the focus event finds them new.
  raise(element, {QAccessible::NameChanged, QAccessible::DescriptionChanged, QAccessible::Focus});
}

void sayAgain(QObject* focused) {
  if (!focused) return;
  // Qt keeps one interface for an object, so the old one is deleted before the focus event; the
  // element then gets a new one with a new id when it is next queried.
  if (QAccessibleInterface* old = QAccessible::queryAccessibleInterface(focused))
    QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(old));
  raise(focused, {QAccessible::Focus});
}

void showAgain(QObject* notification) { raise(notification, {QAccessible::ObjectShow}); }

void showNotification(QObject* notification) {
  raise(notification, {QAccessible::NameChanged, QAccessible::ObjectShow});
}

}  // namespace AccessibilityAnnouncement
