#pragma once
// The program's information values, read by key. One table until the shell's
// bundle information owns them; callers ask by key so nothing else moves then.
#include <QString>
#include <QVariant>

namespace BundleInformation {

inline const QString kNatureSoundsBaseURLKey = QStringLiteral("KelvoNatureSoundsBaseURL");

// Where the background-sound files are hosted (a deployment value, https only).
inline const QString kNatureSoundsBaseURL = QStringLiteral("https://assets.kelvo.app/");

// An information value, or an invalid QVariant when the program has none.
inline QVariant infoValue(const QString& key) {
  if (key == kNatureSoundsBaseURLKey) return kNatureSoundsBaseURL;
  return {};
}

}  // namespace BundleInformation
