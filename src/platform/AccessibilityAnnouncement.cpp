#include "platform/AccessibilityAnnouncement.h"

#include <QAccessible>

namespace AccessibilityAnnouncement {
namespace {
Sink& sink() {
  static Sink s;
  return s;
}
}  // namespace

void setSink(Sink s) { sink() = std::move(s); }

void announce(QObject* element) {
  if (!element) return;
  // The name and description first, so that the focus event finds them new.
  for (const QAccessible::Event type : {QAccessible::NameChanged, QAccessible::DescriptionChanged, QAccessible::Focus}) {
    QAccessibleEvent event(element, type);
    if (sink()) sink()(event);
    else QAccessible::updateAccessibility(&event);
  }
}

}  // namespace AccessibilityAnnouncement
