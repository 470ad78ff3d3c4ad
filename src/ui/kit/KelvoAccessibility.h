#pragma once
// QML's way to AccessibilityAnnouncement (platform/AccessibilityAnnouncement.h):
// `announce` brings an element's new name and description to assistive
// technologies without moving the keyboard focus. QML reads it as the
// `KelvoAccessibility` singleton.
#include "platform/AccessibilityAnnouncement.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

class KelvoAccessibility : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  using QObject::QObject;
  Q_INVOKABLE void announce(QObject* element) const { AccessibilityAnnouncement::announce(element); }

  using Sink = AccessibilityAnnouncement::Sink;
  static void setSink(Sink sink) { AccessibilityAnnouncement::setSink(std::move(sink)); }
};
