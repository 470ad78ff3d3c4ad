#pragma once
// The four tab operations of a Chromium-family browser driven through the
// program's extension, as the same records the scripted ways give. Each
// blocks on the extension's answer; called only on the script executor.
#include "platform/BrowserExtensionTabs.h"
#include "web/BrowserAutomation.h"

struct ExtensionAutomation {
  ExtensionAutomation() = delete;

  static QString notConnectedMessage(const AutomationBrowser& browser);
  static QString turnedOffMessage(const AutomationBrowser& browser);
  // What the user does when the browser's focused window is one the extension cannot see.
  static QString unseenWindowMessage(const AutomationBrowser& browser, UnseenWindow why);

  static BrowserAutomationExecution activeTabURL(BrowserExtensionTabs& tabs, const AutomationBrowser& browser);
  static BrowserAutomationExecution redirectActiveTab(BrowserExtensionTabs& tabs, const AutomationBrowser& browser,
                                                      const QString& target, const QString& expectedCurrentURL);
  static BrowserTabListing allTabs(BrowserExtensionTabs& tabs, const AutomationBrowser& browser);
  // A tab whose identifiers are not the browser's numbers is skipped.
  static BrowserAutomationExecution redirectTab(BrowserExtensionTabs& tabs, const BrowserTab& tab,
                                                const AutomationBrowser& browser, const QString& target);
};
