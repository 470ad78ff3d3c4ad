/*
 * Reads and redirects tabs of Chromium-family browsers by composing AppleScript and passing it to
 * an executor. Each operation hands run a small builder; run checks the family, settles the
 * application name, calls the builder and starts the script. The result goes to the caller's
 * handler as an execution record, whose output for a tab listing is text that BrowserTabListing
 * can parse. The environment supplies the executor and the name lookup, so the operations
 * themselves hold no state.
 */
#include "web/ChromeAutomation.h"

#include "web/BrowserScripts.h"
#include "web/PermissionsManager.h"
#include "web/ScriptExecutor.h"

namespace {

// The running test keeps the script from launching a closed browser. With no window open, no
// return statement is reached, so there is no URL to report.
const QString kActiveTabTemplate = QStringLiteral(R"(with timeout of 1 second
    tell application "{NAME}"
        if it is running then
            if (count of windows) > 0 then
                set activeTab to active tab of front window
                return URL of activeTab
            end if
        end if
    end tell
end timeout)");

// The URL is compared in the same script, just before it is set, because the user may have moved
// to another page since it was read. Each unmet condition falls through to the final skipped. An
// error, such as a timeout, is not caught here and ends the script before that line.
const QString kRedirectActiveTemplate = QStringLiteral(R"(with timeout of 1 second
    tell application "{NAME}"
        if it is running then
            if (count of windows) > 0 then
                set activeTab to active tab of front window
                if (URL of activeTab as text) is "{EXPECTED}" then
                    set URL of activeTab to "{TARGET}"
                    return "redirected"
                end if
            end if
        end if
    end tell
end timeout
return "skipped")");

// The window is tested before the tab, since a tab reference inside a missing window could not be
// resolved. {WINDOW} and {TAB} stand without quotes because the identifier rule adds them when
// needed. Finding the tab by id means it is still reached after being reordered within its window,
// while the URL test protects a tab that has since navigated.
const QString kRedirectListedTemplate = QStringLiteral(R"(with timeout of 1 second
    tell application "{NAME}"
        if it is running then
            if exists window id {WINDOW} then
                if exists tab id {TAB} of window id {WINDOW} then
                    set targetTab to tab id {TAB} of window id {WINDOW}
                    if (URL of targetTab as text) is "{EXPECTED}" then
                        set URL of targetTab to "{TARGET}"
                        return "redirected"
                    end if
                end if
            end if
        end if
    end tell
end timeout
return "skipped")");

// Characters 31 and 30 must match the separators BrowserTabListing::parse splits on. Ids and URLs
// are fetched as two lists per window and paired by index. The try sits inside the window loop, so
// a window that fails is passed over and the others are still listed. Setting the text item
// delimiters makes the list-to-text conversion join the records: with | and ; for the separators,
// window 5 with tabs 7 and 8 gives 5|7|u1;5|8|u2. No tabs gives empty text, which parses to an
// empty list.
const QString kAllTabsTemplate = QStringLiteral(R"(set fieldSeparator to character id 31
set recordSeparator to character id 30
set tabRecords to {}
with timeout of 1 second
    tell application "{NAME}"
        if it is running then
            repeat with browserWindow in windows
                try
                    set windowID to (id of browserWindow) as text
                    set tabIDs to id of tabs of browserWindow
                    set tabURLs to URL of tabs of browserWindow
                    repeat with tabIndex from 1 to count of tabIDs
                        set end of tabRecords to windowID & fieldSeparator & ((item tabIndex of tabIDs) as text) & fieldSeparator & ((item tabIndex of tabURLs) as text)
                    end repeat
                end try
            end repeat
        end if
    end tell
end timeout
set AppleScript's text item delimiters to recordSeparator
set tabListing to tabRecords as text
set AppleScript's text item delimiters to ""
return tabListing)");

// Serves the templates whose only placeholder is NAME; the redirect templates fill all their keys
// in a single pass, so a URL that happens to contain {NAME} is left alone.
QString named(const QString& templateText, const QString& applicationName) {
  return BrowserScripts::fill(templateText, {{QStringLiteral("NAME"), BrowserScripts::escaped(applicationName)}});
}

// Checks the family, builds the source with the browser's script name and runs it.
void run(const AutomationBrowser& browser, const ChromeAutomation::Environment& environment,
         const std::function<QString(const QString&)>& build, BrowserExecutionHandler done) {
  // A browser of another family fails before any source is built, and the failure goes through the
  // executor's deliverLater, so the caller gets it by the same handler as a script result.
  if (browser.family != AutomationBrowser::Family::chromium) {
    environment.executor.deliverLater(BrowserAutomationExecution::failure(ChromeAutomation::unsupportedFamilyMessage),
                                      std::move(done));
    return;
  }
  // The lookup is optional: an environment without one uses the name from the browser's table row.
  const QString applicationName = environment.scriptApplicationName ? environment.scriptApplicationName(browser)
                                                                    : browser.applicationName;
  // The builder is called here, before execute starts, and is not kept. That is what lets the
  // redirect operations capture their arguments by reference; a deferred call would leave those
  // references dangling.
  environment.executor.execute(build(applicationName), browser.displayName, std::move(done));
}

}  // namespace

// The lambda asks the shared permissions manager at the time of each run, so the script name is
// not fixed when the environment is made.
ChromeAutomation::Environment ChromeAutomation::Environment::live() {
  return {BrowserAppleScriptExecutor::shared(), [](const AutomationBrowser& browser) {
            return PermissionsManager::shared().scriptApplicationName(browser);
          }};
}

QString ChromeAutomation::activeTabScript(const QString& applicationName) {
  return named(kActiveTabTemplate, applicationName);
}

QString ChromeAutomation::allTabsScript(const QString& applicationName) {
  return named(kAllTabsTemplate, applicationName);
}

// Both URLs land between double quotes in the template, so they are escaped here; fill inserts
// values unchanged.
QString ChromeAutomation::redirectTabScript(const QString& target, const QString& expectedCurrentURL,
                                            const QString& applicationName) {
  return BrowserScripts::fill(kRedirectActiveTemplate, {{QStringLiteral("NAME"), BrowserScripts::escaped(applicationName)},
                                                        {QStringLiteral("EXPECTED"), BrowserScripts::escaped(expectedCurrentURL)},
                                                        {QStringLiteral("TARGET"), BrowserScripts::escaped(target)}});
}

// The expected URL is the one stored in the listed tab, so the caller passes only the new target.
// Window id 12 is inserted as 12, while an id such as a-1 becomes "a-1" with its quotes.
QString ChromeAutomation::redirectTabScript(const BrowserTab& tab, const QString& target,
                                            const QString& applicationName) {
  return BrowserScripts::fill(kRedirectListedTemplate, {{QStringLiteral("NAME"), BrowserScripts::escaped(applicationName)},
                                                        {QStringLiteral("WINDOW"), appleScriptIdentifier(tab.windowID)},
                                                        {QStringLiteral("TAB"), appleScriptIdentifier(tab.tabID)},
                                                        {QStringLiteral("EXPECTED"), BrowserScripts::escaped(tab.url)},
                                                        {QStringLiteral("TARGET"), BrowserScripts::escaped(target)}});
}

QString ChromeAutomation::appleScriptIdentifier(const QString& identifier) { return BrowserScripts::identifier(identifier); }

void ChromeAutomation::getActiveTabURL(const AutomationBrowser& browser, const Environment& environment,
                                       BrowserExecutionHandler done) {
  run(browser, environment, [](const QString& name) { return activeTabScript(name); }, std::move(done));
}

// Delivers the raw listing text; turning it into tabs is left to BrowserTabListing::fromExecution.
void ChromeAutomation::getAllTabs(const AutomationBrowser& browser, const Environment& environment,
                                  BrowserExecutionHandler done) {
  run(browser, environment, [](const QString& name) { return allTabsScript(name); }, std::move(done));
}

void ChromeAutomation::redirectTab(const QString& target, const QString& expectedCurrentURL,
                                   const AutomationBrowser& browser, const Environment& environment,
                                   BrowserExecutionHandler done) {
  run(browser, environment,
      [&](const QString& name) { return redirectTabScript(target, expectedCurrentURL, name); }, std::move(done));
}

// The tab's ids should come from a listing of this same browser, since they are looked up in
// whichever application the script addresses.
void ChromeAutomation::redirectTab(const BrowserTab& tab, const QString& target, const AutomationBrowser& browser,
                                   const Environment& environment, BrowserExecutionHandler done) {
  run(browser, environment, [&](const QString& name) { return redirectTabScript(tab, target, name); },
      std::move(done));
}
