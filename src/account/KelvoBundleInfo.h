#pragma once
// The program's bundle information for the account: the backend's base
// address, the publishable key (a build setting, empty unless the build sets
// KELVO_SUPABASE_PUBLISHABLE_KEY) and the support address. One small table,
// to be taken over by the application shell's bundle information.
#include <QString>
#include <QUrl>
#include <QVariantMap>

namespace KelvoBundleInfo {
// The backend project's base address: https, a host, no path or port.
QUrl supabaseBaseURL();
// The information dictionary of the program (KelvoSupabasePublishableKey, ...).
QVariantMap infoDictionary();
QString supportEmailAddress();
}  // namespace KelvoBundleInfo
