#pragma once
// Shared text rules for AppleScript sources: how a value is spliced between
// double quotes, how an identifier is spliced, and the placeholder filling
// that every source goes through.
#include <QHash>
#include <QString>

namespace BrowserScripts {

// Backslashes doubled, then every double quote preceded by a backslash;
// nothing else changes. Every name and URL inside quotes goes through this.
QString escaped(const QString& text);

// A window or tab identifier: digits only (ASCII) stay bare, anything else
// becomes a quoted, escaped text literal.
QString identifier(const QString& text);

// Replaces each {KEY} of the template with its value in one pass; values are
// inserted as given (callers escape them) and never rescanned.
QString fill(const QString& templateText, const QHash<QString, QString>& values);

}  // namespace BrowserScripts
