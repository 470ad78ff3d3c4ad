#include "ui/session/SessionAppsPopoverRules.h"

#include <algorithm>

namespace SessionAppsPopoverRules {
namespace {
using Command = SessionKeyboardNavigation::Command;

QString folded(const QString& text) {
  const QString decomposed = text.normalized(QString::NormalizationForm_KD);
  QString out;
  out.reserve(decomposed.size());
  for (const QChar c : decomposed)
    if (c.category() != QChar::Mark_NonSpacing && c.category() != QChar::Mark_Enclosing) out.append(c);
  return out.toCaseFolded();
}

qsizetype indexOf(const QList<InstalledApp>& candidates, const QString& bundleID) {
  const auto it = std::find_if(candidates.cbegin(), candidates.cend(),
                               [&](const InstalledApp& app) { return app.bundleID == bundleID; });
  return it == candidates.cend() ? -1 : it - candidates.cbegin();
}
}  // namespace

bool foldedContains(const QString& haystack, const QString& needle) {
  const QString n = folded(needle);
  return !n.isEmpty() && folded(haystack).contains(n);
}

QList<InstalledApp> candidates(const QList<InstalledApp>& ordinaryApps, const std::function<bool(const QString&)>& isAddable,
                               const QString& query) {
  const QString trimmed = query.trimmed();
  QList<InstalledApp> out;
  for (const InstalledApp& app : ordinaryApps) {
    if (!isAddable(app.bundleID)) continue;
    if (!trimmed.isEmpty() && !foldedContains(app.name, trimmed) && !foldedContains(app.bundleID, trimmed)) continue;
    out.append(app);
    if (out.size() == kCandidateCap) break;
  }
  return out;
}

QString emptyMessage(bool catalogIsLoading, bool catalogHasNoOrdinaryApps, const QString& query) {
  if (catalogIsLoading && catalogHasNoOrdinaryApps) return QStringLiteral("Loading apps…");
  if (!query.trimmed().isEmpty()) return QStringLiteral("No apps match your search.");
  return QStringLiteral("Every installed app is already selected.");
}

QString listEmptyText(const QString& appsTitle) {
  return QStringLiteral("No ") + appsTitle.toLower() + QStringLiteral(" selected in this session yet.");
}

QString backButtonLabel(const QString& appsTitle) { return QStringLiteral("Back to ") + appsTitle.toLower(); }

QList<Target> keyboardFocusOrder(bool isPicking, const QList<InstalledApp>& candidates) {
  if (!isPicking) return {Target::addApp()};
  QList<Target> ring{Target::back(), Target::search()};
  for (const InstalledApp& app : candidates) ring.append(Target::candidate(app.bundleID));
  return ring;
}

std::optional<Target> movedCandidateFocus(const QList<InstalledApp>& candidates, const std::optional<Target>& focus,
                                          int step) {
  if (candidates.isEmpty() || !focus) return std::nullopt;
  qsizetype start = 0;
  switch (focus->kind) {
    case Target::Kind::addApp:
    case Target::Kind::back: return std::nullopt;
    case Target::Kind::search: start = step <= 0 ? candidates.size() : -1; break;
    case Target::Kind::candidate:
      start = indexOf(candidates, focus->bundleID);
      if (start < 0) return std::nullopt;
      break;
  }
  const qsizetype index = std::clamp<qsizetype>(start + step, 0, candidates.size() - 1);
  return Target::candidate(candidates.at(index).bundleID);
}

std::optional<Target> movedKeyboardFocus(const QList<Target>& ring, const std::optional<Target>& focus, bool forward) {
  if (ring.isEmpty()) return std::nullopt;
  const qsizetype at = focus ? ring.indexOf(*focus) : -1;
  if (at < 0) return forward ? ring.first() : ring.last();
  const qsizetype n = ring.size();
  return ring.at((at + (forward ? 1 : n - 1)) % n);
}

std::optional<Target> repairedFocus(const QList<InstalledApp>& candidates, const std::optional<Target>& focus) {
  if (focus && focus->kind == Target::Kind::candidate && indexOf(candidates, focus->bundleID) < 0)
    return Target::search();
  return focus;
}

void State::startPicking() {
  query.clear();
  isPicking = true;
  deferredFocus = Target::search();
}

void State::stopPicking() {
  query.clear();
  isPicking = false;
  deferredFocus = Target::addApp();
}

void choose(State& state, const InstalledApp& app, const Callbacks& callbacks) {
  if (callbacks.add) callbacks.add(app);
  state.stopPicking();
}

bool handleCommand(State& state, Command command, bool keyboardNavigationIsActive, const QList<InstalledApp>& candidates,
                   const Callbacks& callbacks) {
  if (!keyboardNavigationIsActive) return false;
  const auto apply = [&](const std::optional<Target>& moved) {
    if (!moved) return false;
    state.focus = moved;
    return true;
  };
  switch (command) {
    case Command::moveUp: return apply(movedCandidateFocus(candidates, state.focus, -1));
    case Command::moveDown: return apply(movedCandidateFocus(candidates, state.focus, 1));
    case Command::focusNext:
      return apply(movedKeyboardFocus(keyboardFocusOrder(state.isPicking, candidates), state.focus, true));
    case Command::focusPrevious:
      return apply(movedKeyboardFocus(keyboardFocusOrder(state.isPicking, candidates), state.focus, false));
    case Command::toggleSelection:
    case Command::submitFocusedItem: {
      if (!state.focus || state.focus->kind != Target::Kind::candidate) return false;
      const qsizetype at = indexOf(candidates, state.focus->bundleID);
      if (at < 0) return false;
      choose(state, candidates.at(at), callbacks);
      return true;
    }
    case Command::apply: return false;
    case Command::cancel:
      if (state.isPicking)
        state.stopPicking();
      else if (callbacks.close)
        callbacks.close();
      return true;
  }
  return false;
}

bool addFirstMatch(State& state, bool keyboardNavigationIsActive, const QList<InstalledApp>& candidates,
                   const Callbacks& callbacks) {
  if (!keyboardNavigationIsActive || state.query.trimmed().isEmpty() || candidates.isEmpty()) return false;
  choose(state, candidates.first(), callbacks);
  return true;
}

void keyboardNavigationActivated(State& state) {
  if (!state.focus) state.focus = state.isPicking ? Target::search() : Target::addApp();
}

}  // namespace SessionAppsPopoverRules
