#pragma once
// The rules of the running session's apps pop-over: which installed
// applications the picker offers, its empty texts, and where keyboard focus
// goes. Plain functions over plain state, so that every rule can be checked
// without a window; the view model holds the state and defers the focus moves.
#include "enforcement/InstalledApp.h"
#include "ui/main/SessionKeyboardNavigation.h"

#include <QList>
#include <QString>
#include <functional>
#include <optional>

namespace SessionAppsPopoverRules {

inline constexpr int kCandidateCap = 120;

struct Target {
  enum class Kind { addApp, back, search, candidate };
  Kind kind = Kind::addApp;
  QString bundleID;  // only for a candidate
  static Target addApp() { return {Kind::addApp, {}}; }
  static Target back() { return {Kind::back, {}}; }
  static Target search() { return {Kind::search, {}}; }
  static Target candidate(const QString& id) { return {Kind::candidate, id}; }
  friend bool operator==(const Target&, const Target&) = default;
};

// Case- and accent-blind containment in the user's locale; an empty needle is not contained.
bool foldedContains(const QString& haystack, const QString& needle);

// The ordinary applications, in the catalogue's order, that may join the
// session and match the trimmed query by name or id; at most 120.
QList<InstalledApp> candidates(const QList<InstalledApp>& ordinaryApps, const std::function<bool(const QString&)>& isAddable,
                               const QString& query);

// Shown when there are no candidates.
QString emptyMessage(bool catalogIsLoading, bool catalogHasNoOrdinaryApps, const QString& query);
// Under "Add app…" when the session blocks no application yet.
QString listEmptyText(const QString& appsTitle);
QString backButtonLabel(const QString& appsTitle);

QList<Target> keyboardFocusOrder(bool isPicking, const QList<InstalledApp>& candidates);

// Up and Down among the candidates, from the search field or a candidate; no wrap.
std::optional<Target> movedCandidateFocus(const QList<InstalledApp>& candidates, const std::optional<Target>& focus,
                                          int step);
// Tab and Shift-Tab around the ring, wrapping.
std::optional<Target> movedKeyboardFocus(const QList<Target>& ring, const std::optional<Target>& focus, bool forward);
// A focused candidate that is no longer offered hands focus to the search field.
std::optional<Target> repairedFocus(const QList<InstalledApp>& candidates, const std::optional<Target>& focus);

// The pop-over's state and its answers to the keyboard. `add` and `close` are
// the caller's; focus changes that must wait for their control are returned in
// `deferredFocus` for the caller to apply on the next turn of the event loop.
struct State {
  bool isPicking = false;
  QString query;
  std::optional<Target> focus;
  std::optional<Target> deferredFocus;

  void startPicking();
  void stopPicking();
};

struct Callbacks {
  std::function<void(const InstalledApp&)> add;
  std::function<void()> close;
};

bool handleCommand(State& state, SessionKeyboardNavigation::Command command, bool keyboardNavigationIsActive,
                   const QList<InstalledApp>& candidates, const Callbacks& callbacks);
// Return in the search field: adds the first candidate while keyboard
// navigation is on and the trimmed query is not empty.
bool addFirstMatch(State& state, bool keyboardNavigationIsActive, const QList<InstalledApp>& candidates,
                   const Callbacks& callbacks);
// A click on a candidate row.
void choose(State& state, const InstalledApp& app, const Callbacks& callbacks);
// Keyboard navigation turned on with nothing focused.
void keyboardNavigationActivated(State& state);

}  // namespace SessionAppsPopoverRules
