#include "account/KelvoBundleInfo.h"

#ifndef KELVO_SUPABASE_URL
#define KELVO_SUPABASE_URL "https://kelvo.supabase.co"
#endif
#ifndef KELVO_SUPABASE_PUBLISHABLE_KEY
#define KELVO_SUPABASE_PUBLISHABLE_KEY ""
#endif

QUrl KelvoBundleInfo::supabaseBaseURL() { return QUrl(QStringLiteral(KELVO_SUPABASE_URL)); }

QVariantMap KelvoBundleInfo::infoDictionary() {
  QVariantMap info;
  const QString key = QStringLiteral(KELVO_SUPABASE_PUBLISHABLE_KEY);
  if (!key.isEmpty()) info.insert(QStringLiteral("KelvoSupabasePublishableKey"), key);
  return info;
}

QString KelvoBundleInfo::supportEmailAddress() { return QStringLiteral("support@kelvo.app"); }
