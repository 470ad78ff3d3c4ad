#pragma once
// What the settings pages share beyond drawing: the permission
// states with their words, and the browser tile's monogram.
#include "ui/kit/BrowserGlyphMonogram.h"

#include <QString>

struct AutomationBrowser;

// QML reads the values through PermissionStatuses.qml, in this order.
namespace PermissionStatus {
enum Status { granted, needsAccess, denied, notInstalled, needsReview };
// The word of the status capsule.
QString word(Status status);
// A permission row shows its capsule for a refusal or an unavailable service
// always, for a state that wants attention only when no button says it.
bool showsCapsule(Status status, bool hasAction);
}  // namespace PermissionStatus

namespace BrowserGlyph {
// The table's monogram for a supported browser, else one made from its name.
QString monogram(const AutomationBrowser& browser);
}  // namespace BrowserGlyph
