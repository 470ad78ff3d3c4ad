#pragma once
// The Chromium-family sources, addressed by application name, and the runners
// that build them on the main thread and run them on the script executor.
#include "web/BrowserAutomation.h"

#include <QString>
#include <functional>

class BrowserAppleScriptExecutor;

struct ChromeAutomation {
  ChromeAutomation() = delete;

  // What the runners work with: the executor and the name scripts address a browser by.
  struct Environment {
    BrowserAppleScriptExecutor& executor;
    std::function<QString(const AutomationBrowser&)> scriptApplicationName;

    // The shared executor; the name of the installed application, else the row's own.
    static Environment live();
  };

  // Runners: a row of another family gets "Unsupported browser family".
  static void getActiveTabURL(const AutomationBrowser& browser, const Environment& environment,
                              BrowserExecutionHandler done);
  // The caller parses the listing from `output`.
  static void getAllTabs(const AutomationBrowser& browser, const Environment& environment,
                         BrowserExecutionHandler done);
  static void redirectTab(const QString& target, const QString& expectedCurrentURL, const AutomationBrowser& browser,
                          const Environment& environment, BrowserExecutionHandler done);
  static void redirectTab(const BrowserTab& tab, const QString& target, const AutomationBrowser& browser,
                          const Environment& environment, BrowserExecutionHandler done);

  // Builders.
  static QString activeTabScript(const QString& applicationName);
  static QString allTabsScript(const QString& applicationName);
  static QString redirectTabScript(const QString& target, const QString& expectedCurrentURL,
                                   const QString& applicationName);
  static QString redirectTabScript(const BrowserTab& tab, const QString& target, const QString& applicationName);
  static QString appleScriptIdentifier(const QString& identifier);

  static inline const QString unsupportedFamilyMessage = QStringLiteral("Unsupported browser family");
};
