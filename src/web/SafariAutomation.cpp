/*
 * Builds the AppleScript texts that read Safari's tabs and send a tab to another address; running
 * them is left to the caller. Two scripts are fixed, one for the current tab's address and one
 * listing the tabs of all windows. The two redirect scripts are templates filled with escaped
 * values, for the front tab or for a tab named by window and position. A redirect compares the
 * tab's address with the expected one first and answers "redirected" or "skipped", so a tab that
 * has moved on since it was read is left alone.
 */
#include "web/SafariAutomation.h"

#include "web/BrowserScripts.h"

// Asking whether Safari is running before anything else keeps the script from starting it. With no
// Safari or no window, no address is returned.
const QString SafariAutomation::activeTabScript = QStringLiteral(R"(with timeout of 1 second
    tell application "Safari"
        if it is running then
            if (count of windows) > 0 then
                return URL of current tab of front window
            end if
        end if
    end tell
end timeout)");

// Each tab becomes window id, position and address, joined by character 31, and character 30
// stands between tabs. Positions start at 1. The `try` inside the loop means a window that cannot
// be read is passed over without losing the others.
const QString SafariAutomation::allTabsScript = QStringLiteral(R"(set fieldSeparator to character id 31
set recordSeparator to character id 30
set tabRecords to {}
with timeout of 1 second
    tell application "Safari"
        if it is running then
            repeat with browserWindow in windows
                try
                    set windowID to (id of browserWindow) as text
                    set tabURLs to URL of tabs of browserWindow
                    repeat with tabIndex from 1 to count of tabURLs
                        set end of tabRecords to windowID & fieldSeparator & (tabIndex as text) & fieldSeparator & ((item tabIndex of tabURLs) as text)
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

namespace {

const QString kRedirectActiveTemplate = QStringLiteral(R"(with timeout of 1 second
    tell application "Safari"
        if it is running then
            if (count of windows) > 0 then
                set activeTab to current tab of front window
                if (URL of activeTab as text) is "{EXPECTED}" then
                    set URL of activeTab to "{TARGET}"
                    return "redirected"
                end if
            end if
        end if
    end tell
end timeout
return "skipped")");

// A position may belong to another tab by now, or to none, as tabs are closed or moved. Hence the
// checks that window and tab exist, and then the comparison of the address.
const QString kRedirectListedTemplate = QStringLiteral(R"(with timeout of 1 second
    tell application "Safari"
        if it is running then
            if exists window id {WINDOW} then
                if exists tab {INDEX} of window id {WINDOW} then
                    set targetTab to tab {INDEX} of window id {WINDOW}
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

}  // namespace

QString SafariAutomation::redirectTabScript(const QString& target, const QString& expectedCurrentURL) {
  return BrowserScripts::fill(kRedirectActiveTemplate, {{QStringLiteral("EXPECTED"), BrowserScripts::escaped(expectedCurrentURL)},
                                                        {QStringLiteral("TARGET"), BrowserScripts::escaped(target)}});
}

// Accepts positions from 1 up: "3", "+3" and "03" all give 3, while "", "+", "0", "-3" and "3a"
// give nothing.
std::optional<qint64> SafariAutomation::tabPosition(const QString& tabID) {
  // Only ASCII digits after an optional sign: no spaces, no other scripts' digits.
  QStringView digits(tabID);
  bool negative = false;
  if (!digits.isEmpty() && (digits.front() == QLatin1Char('+') || digits.front() == QLatin1Char('-'))) {
    negative = digits.front() == QLatin1Char('-');
    digits = digits.mid(1);
  }
  if (digits.isEmpty()) return std::nullopt;
  for (const QChar c : digits)
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) return std::nullopt;
  bool ok = false;
  const qint64 value = digits.toLongLong(&ok);
  // `ok` is false for a number too large for 64 bits, so an overflow is rejected like any other
  // bad position.
  if (!ok || negative || value < 1) return std::nullopt;
  return value;
}

// Gives no script when the tab's id is not a usable position. The index is written from the parsed
// number, not the original text, so "+3" goes in as 3; it stands outside quotes in the template,
// as the window id does.
std::optional<QString> SafariAutomation::redirectTabScript(const BrowserTab& tab, const QString& target) {
  const auto position = tabPosition(tab.tabID);
  if (!position) return std::nullopt;
  return BrowserScripts::fill(kRedirectListedTemplate,
                              {{QStringLiteral("WINDOW"), BrowserScripts::identifier(tab.windowID)},
                               {QStringLiteral("INDEX"), QString::number(*position)},
                               {QStringLiteral("EXPECTED"), BrowserScripts::escaped(tab.url)},
                               {QStringLiteral("TARGET"), BrowserScripts::escaped(target)}});
}
