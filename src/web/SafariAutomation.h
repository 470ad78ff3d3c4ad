#pragma once
// The Safari sources: fixed reads and listings, and the two redirect builders.
#include "web/BrowserAutomation.h"

#include <QString>
#include <optional>

struct SafariAutomation {
  SafariAutomation() = delete;

  static const QString activeTabScript;
  // Records of window id, tab position (1-based) and URL.
  static const QString allTabsScript;

  // Redirects the front window's current tab only while it still shows the expected URL.
  static QString redirectTabScript(const QString& target, const QString& expectedCurrentURL);
  // Redirects one listed tab; nothing when its position is not a positive integer.
  static std::optional<QString> redirectTabScript(const BrowserTab& tab, const QString& target);

  // The position of a listed tab: a decimal integer (optional sign) of at least 1.
  static std::optional<qint64> tabPosition(const QString& tabID);
};
