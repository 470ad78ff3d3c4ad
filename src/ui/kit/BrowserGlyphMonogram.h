#pragma once
// The two letters a browser's tile shows while its application icon is not
// known: the fixed one of each supported browser, else one made from its name.
// Shared by the settings' Access page and onboarding's browser list.
#include <QString>

namespace BrowserGlyph {
// The table's monogram for a supported browser, else one made from its name.
QString monogram(const QString& bundleID, const QString& displayName);
// The first two letters or digits of a name ("Tor Browser" → "To"), or "?".
QString fallbackMonogram(const QString& name);
}  // namespace BrowserGlyph
