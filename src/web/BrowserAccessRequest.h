#pragma once
// Asking the user for Automation access to one browser: the per-browser
// request state, the outcome of one request, and the row a screen shows for a
// browser with its sentence. The rules here are pure; the permissions manager
// runs the request and keeps the state.
#include "platform/BrowserExtensionGuide.h"
#include "platform/BrowserRefusalWording.h"
#include "web/AutomationPermission.h"

#include <QString>

// The state of the last request for one browser (none made reads as idle).
struct BrowserAutomationRequestState {
  enum class Kind { failed, idle, requesting, granted, denied, blocked, unavailable };

  Kind kind = Kind::idle;
  qint32 code = 0;  // meaningful for `failed` only

  static BrowserAutomationRequestState failed(qint32 code) { return {Kind::failed, code}; }
  static BrowserAutomationRequestState idle() { return {Kind::idle, 0}; }
  static BrowserAutomationRequestState requesting() { return {Kind::requesting, 0}; }
  static BrowserAutomationRequestState granted() { return {Kind::granted, 0}; }
  static BrowserAutomationRequestState denied() { return {Kind::denied, 0}; }
  static BrowserAutomationRequestState blocked() { return {Kind::blocked, 0}; }
  static BrowserAutomationRequestState unavailable() { return {Kind::unavailable, 0}; }

  bool operator==(const BrowserAutomationRequestState& other) const {
    return kind == other.kind && (kind != Kind::failed || code == other.code);
  }
  QString toString() const;
};

// The result of one request.
struct AutomationGrantOutcome {
  enum class Kind { failed, granted, denied, blocked, browserUnavailable, alreadyRunning };

  Kind kind = Kind::failed;
  qint32 code = 0;  // meaningful for `failed` only

  static AutomationGrantOutcome failed(qint32 code) { return {Kind::failed, code}; }
  static AutomationGrantOutcome granted() { return {Kind::granted, 0}; }
  static AutomationGrantOutcome denied() { return {Kind::denied, 0}; }
  static AutomationGrantOutcome blocked() { return {Kind::blocked, 0}; }
  static AutomationGrantOutcome browserUnavailable() { return {Kind::browserUnavailable, 0}; }
  static AutomationGrantOutcome alreadyRunning() { return {Kind::alreadyRunning, 0}; }

  bool operator==(const AutomationGrantOutcome& other) const {
    return kind == other.kind && (kind != Kind::failed || code == other.code);
  }
  QString toString() const;
};

// What a browser row shows.
enum class BrowserAccessRowState { allow, working, allowed, retry, instructions, unavailable };

// A row's whole text: its sentence and, while it waits for an extension the
// user adds by hand, the folder to pick (shown selectable, with Copy) and the
// offer to open the browser's extensions page.
struct BrowserAccessRowGuide {
  QString message;
  QString extensionFolder;
  bool opensExtensionsPage = false;
  bool operator==(const BrowserAccessRowGuide&) const = default;
};

namespace BrowserAccessRequest {

// After this many refusals the system is not asked again.
inline constexpr qint64 kDenialLimit = 2;

// Whether the answer of a prompting check counts as a refusal.
bool countsAsDenial(const AutomationPermissionStatus& status);
// The outcome of a prompting check, given the stored refusal count.
AutomationGrantOutcome outcome(const AutomationPermissionStatus& status, qint64 storedDenialCount);
// The request state an outcome leaves behind (alreadyRunning leaves the old one).
BrowserAutomationRequestState requestState(const AutomationGrantOutcome& outcome,
                                           const BrowserAutomationRequestState& previous);
// The refusal count after an outcome.
qint64 denialCountAfter(const AutomationGrantOutcome& outcome, bool countsAsDenial, qint64 storedDenialCount);

BrowserAccessRowState rowState(const AutomationPermissionStatus& status,
                               const BrowserAutomationRequestState& requestState, qint64 denialCount);
QString rowMessage(BrowserAccessRowState state, const QString& browserName,
                   const BrowserExtensionGuidance& guidance = {});
BrowserAccessRowGuide rowGuide(BrowserAccessRowState state, const QString& browserName,
                               const BrowserExtensionGuidance& guidance);
// The line shown once the extensions page's address is on the clipboard.
QString extensionsPageNote(const QString& browserName);
// The row of a browser the running session blocks because its extension is
// off: it says how to get back to it without leaving the session's blocking
// open (pausing), and what to do in the browser once paused.
// Worded for why the browser is refused.
QString blockedInSessionMessage(const QString& browserName, BrowserRefusal why = BrowserRefusal::extensionOff);
QString pausedToFixMessage(const QString& rowMessage);

}  // namespace BrowserAccessRequest
