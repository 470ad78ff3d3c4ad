#include "ui/kit/KelvoAccessibility.h"

#include <QAccessible>

namespace {
KelvoAccessibility::Sink& sink() {
  static KelvoAccessibility::Sink s;
  return s;
}
}  // namespace

void KelvoAccessibility::setSink(Sink s) { sink() = std::move(s); }

void KelvoAccessibility::announce(QObject* element) const {
  if (!element) return;
  // The name and description first, so that the focus event finds them new.
  for (const QAccessible::Event type : {QAccessible::NameChanged, QAccessible::DescriptionChanged, QAccessible::Focus}) {
    QAccessibleEvent event(element, type);
    if (sink()) sink()(event);
    else QAccessible::updateAccessibility(&event);
  }
}
