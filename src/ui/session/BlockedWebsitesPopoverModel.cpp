#include "ui/session/BlockedWebsitesPopoverModel.h"

#include "web/DomainEntryValidation.h"
#include "platform/Clock.h"
#include "ui/main/SessionKeyboardNavigation.h"
#include "ui/suggestions/WebsiteSuggestionFocus.h"

#include <QVariantMap>
#include <utility>

namespace {
const QString kSuggestionPrefix = QStringLiteral("suggestion:");
const QString kRemoveBlockedPrefix = QStringLiteral("removeBlocked:");

QString comparable(const QString& text) { return text.trimmed().toLower(); }
}  // namespace

BlockedWebsitesPopoverModel::BlockedWebsitesPopoverModel(Clock& clock, QObject* parent)
    : QObject(parent), clock_(clock) {}

BlockedWebsitesPopoverModel::~BlockedWebsitesPopoverModel() = default;

void BlockedWebsitesPopoverModel::setSources(Sources sources) {
  sources_ = std::move(sources);
  emit stateChanged();
}

void BlockedWebsitesPopoverModel::setBlockedDomains(const QStringList& domains) {
  if (domains == blockedDomains_) return;
  const QStringList before = std::exchange(blockedDomains_, domains);
  // A remove button that went would take the keys with it: they go to the
  // row that took its place, else the one above, else the entry or its row.
  if (focused_.startsWith(kRemoveBlockedPrefix) && !domains.contains(focused_.mid(kRemoveBlockedPrefix.size()))) {
    const qsizetype at = before.indexOf(focused_.mid(kRemoveBlockedPrefix.size()));
    QString next;
    for (qsizetype i = at; at >= 0 && i < before.size() && next.isEmpty(); ++i)
      if (domains.contains(before[i])) next = before[i];
    for (qsizetype i = at - 1; i >= 0 && next.isEmpty(); --i)
      if (domains.contains(before[i])) next = before[i];
    focused_ = !next.isEmpty() ? removeBlockedTarget(next) : isEntering_ ? kField : kAddWebsite;
  }
  emit stateChanged();
}

void BlockedWebsitesPopoverModel::focusLater(const QString& target, const std::function<bool()>& stillWanted) {
  // One turn later, so the control exists when focus lands.
  std::weak_ptr<int> alive = alive_;
  clock_.post([this, alive, target, stillWanted] {
    if (alive.lock() && presented_ && stillWanted()) setFocusedTarget(target);
  });
}

void BlockedWebsitesPopoverModel::setKeyboardNavigationIsActive(bool active) {
  if (active == keyboardNavigationIsActive_) return;
  keyboardNavigationIsActive_ = active;
  emit keyboardNavigationIsActiveChanged();
  if (!active) {
    setShowsBrowserHistorySheet(false);
  } else if (presented_ && focused_.isEmpty()) {
    // Only when nothing took focus meanwhile.
    std::weak_ptr<int> alive = alive_;
    clock_.post([this, alive] {
      if (!alive.lock() || !presented_ || !focused_.isEmpty()) return;
      setFocusedTarget(isEntering_ ? kField : kAddWebsite);
    });
  }
}

void BlockedWebsitesPopoverModel::resetState() {
  isEntering_ = true;
  draft_.clear();
  message_.clear();
  highlighted_.reset();
  showsSuggestions_ = true;
  showsSheet_ = false;
  focused_.clear();
}

void BlockedWebsitesPopoverModel::setPresented(bool presented) {
  if (presented == presented_) return;
  presented_ = presented;
  if (presented) resetState();
  else showsSheet_ = false;
  emit stateChanged();
  emit isPresentedChanged();
  if (presented && keyboardNavigationIsActive_) focusLater(kField, [] { return true; });
}

void BlockedWebsitesPopoverModel::close() { setPresented(false); }

void BlockedWebsitesPopoverModel::setDraft(const QString& text) {
  if (text == draft_) return;
  draft_ = text;
  message_.clear();
  highlighted_.reset();
  showsSuggestions_ = true;
  emit stateChanged();
}

void BlockedWebsitesPopoverModel::setShowsBrowserHistorySheet(bool shown) {
  if (shown == showsSheet_) return;
  showsSheet_ = shown;
  emit stateChanged();
}

void BlockedWebsitesPopoverModel::setFocusedTarget(const QString& target) {
  if (target == focused_) return;
  focused_ = target;
  emit stateChanged();
}

bool BlockedWebsitesPopoverModel::canCommit() const { return highlighted_.has_value() || !draft_.trimmed().isEmpty(); }

QString BlockedWebsitesPopoverModel::finishTitle() const {
  return canCommit() ? QStringLiteral("Add & close") : QStringLiteral("Done");
}

QString BlockedWebsitesPopoverModel::placeholder() const { return DomainEntryValidation::kExampleDomain; }

QString BlockedWebsitesPopoverModel::emptyText() const {
  return QStringLiteral("No websites are blocked in this session yet.");
}

// ---------------------------------------------------------------- suggestions

QList<PopularDistractionWebsite> BlockedWebsitesPopoverModel::suggestions() const {
  // The session's own domains count as used before, beside the saved presets'.
  QSet<QString> history = sources_.historyDomains ? sources_.historyDomains() : QSet<QString>();
  for (const QString& domain : blockedDomains_) history.insert(domain);
  const QSet<QString> browser = sources_.browserDomains ? sources_.browserDomains() : QSet<QString>();
  const QSet<QString> existing(blockedDomains_.begin(), blockedDomains_.end());
  return PopularDistractionWebsites::suggestions(draft_, history, browser, existing);
}

QList<PopularDistractionWebsite> BlockedWebsitesPopoverModel::visibleSuggestions() const {
  if (!showsSuggestions_) return {};
  return suggestions().mid(0, kVisibleSuggestionLimit);
}

QList<int> BlockedWebsitesPopoverModel::selectableSuggestionIndices() const {
  const QList<PopularDistractionWebsite> visible = visibleSuggestions();
  const QSet<QString> blocked(blockedDomains_.begin(), blockedDomains_.end());
  QList<int> indices;
  for (int i = 0; i < visible.size(); ++i)
    if (!PopularDistractionWebsites::isAlreadyAdded(visible[i].domain, blocked)) indices << i;
  return indices;
}

QVariantList BlockedWebsitesPopoverModel::visibleSuggestionRows() const {
  const QList<PopularDistractionWebsite> visible = visibleSuggestions();
  const QSet<QString> blocked(blockedDomains_.begin(), blockedDomains_.end());
  QVariantList rows;
  for (int i = 0; i < visible.size(); ++i) {
    const PopularDistractionWebsite& site = visible[i];
    const std::optional<QString> source = sources_.sourceLabel ? sources_.sourceLabel(site.domain) : std::nullopt;
    rows << QVariantMap{{QStringLiteral("title"), site.title},
                        {QStringLiteral("domain"), site.domain},
                        {QStringLiteral("showsDomain"), comparable(site.title) != comparable(site.domain)},
                        {QStringLiteral("sourceLabel"), source ? QVariant(*source) : QVariant()},
                        {QStringLiteral("isSelected"), false},
                        {QStringLiteral("isAlreadyAdded"), PopularDistractionWebsites::isAlreadyAdded(site.domain, blocked)},
                        {QStringLiteral("isHighlighted"), highlighted_ == i},
                        {QStringLiteral("index"), i}};
  }
  return rows;
}

std::optional<QString> BlockedWebsitesPopoverModel::focusedSuggestionDomain() const {
  if (!focused_.startsWith(kSuggestionPrefix)) return std::nullopt;
  return focused_.mid(kSuggestionPrefix.size());
}

std::optional<QString> BlockedWebsitesPopoverModel::highlightedVisibleDomain() const {
  if (!highlighted_) return std::nullopt;
  const QList<PopularDistractionWebsite> visible = visibleSuggestions();
  if (*highlighted_ < 0 || *highlighted_ >= visible.size()) return std::nullopt;
  return visible[*highlighted_].domain;
}

// ---------------------------------------------------------------- adding and removing

bool BlockedWebsitesPopoverModel::commitDomain(const std::optional<QString>& domain) {
  // A picked domain goes as it is; typed text is trimmed.
  const QString candidate = domain ? *domain : draft_.trimmed();
  if (candidate.isEmpty()) return false;
  const AddResult result = actions_.add ? actions_.add(candidate) : AddResult{};
  using Kind = AddResult::Kind;
  switch (result.kind) {
    case Kind::added:
      draft_.clear();
      message_.clear();
      highlighted_.reset();
      showsSuggestions_ = true;
      focused_ = kField;
      emit stateChanged();
      emit websiteAdded(result.value.isEmpty() ? candidate : result.value);
      return true;
    case Kind::alreadyBlocked:
      // The engine's normalised form, not what was typed.
      message_ = alreadyBlockedMessage(result.value);
      focused_ = kField;
      emit stateChanged();
      emit refused();
      return false;
    case Kind::invalid:
    case Kind::blockingUnavailable:
      message_ = result.value;
      focused_ = kField;
      emit stateChanged();
      emit refused();
      return false;
    case Kind::noRunningSession: close(); return false;
  }
  return false;
}

void BlockedWebsitesPopoverModel::submitCurrentWebsite() { commitDomain(highlightedVisibleDomain()); }

void BlockedWebsitesPopoverModel::submitField() {
  if (guardHolds()) submitCurrentWebsite();
}

void BlockedWebsitesPopoverModel::addAndClose() {
  if (!canCommit()) {
    close();
    return;
  }
  if (commitDomain(highlightedVisibleDomain())) close();
}

void BlockedWebsitesPopoverModel::startEntering() {
  message_.clear();
  draft_.clear();
  highlighted_.reset();
  showsSuggestions_ = true;
  isEntering_ = true;
  if (focused_ == kAddWebsite || focusedSuggestionDomain()) focused_.clear();
  emit stateChanged();
  focusLater(kField, [this] { return isEntering_; });
}

void BlockedWebsitesPopoverModel::cancelEntering() {
  if (focused_ == kField || focusedSuggestionDomain()) focused_.clear();
  draft_.clear();
  message_.clear();
  highlighted_.reset();
  isEntering_ = false;
  emit stateChanged();
  focusLater(kAddWebsite, [this] { return !isEntering_; });
}

void BlockedWebsitesPopoverModel::removeDomain(const QString& domain) {
  const bool removed = actions_.remove && actions_.remove(domain);
  message_ = removed ? QString() : removeFailedMessage(domain);
  emit stateChanged();
}

// ---------------------------------------------------------------- keyboard

void BlockedWebsitesPopoverModel::focusSuggestion(int index) {
  const QList<PopularDistractionWebsite> visible = visibleSuggestions();
  if (index < 0 || index >= visible.size()) return;
  highlighted_ = index;
  focused_ = suggestionTarget(visible[index].domain);
  emit stateChanged();
}

bool BlockedWebsitesPopoverModel::moveSuggestionFocus(bool isMovingDown) {
  if (!guardHolds() || !isEntering_ || !showsSuggestions_) return false;
  QStringList domains;
  for (const PopularDistractionWebsite& site : visibleSuggestions()) domains << site.domain;
  using Move = WebsiteSuggestionFocus::Move;
  const Move move = WebsiteSuggestionFocus::move(domains, selectableSuggestionIndices(), focusedSuggestionDomain(),
                                                 focused_ == kField, highlighted_, isMovingDown);
  switch (move.kind) {
    case Move::Kind::unhandled: return false;
    case Move::Kind::stay: return true;
    case Move::Kind::toSuggestion: focusSuggestion(move.index); return true;
    case Move::Kind::toField:
      highlighted_.reset();
      focused_ = kField;
      emit stateChanged();
      return true;
  }
  return false;
}

QStringList BlockedWebsitesPopoverModel::focusStops() const {
  QStringList stops;
  if (isEntering_) {
    stops << kField;
    if (canCommit()) stops << kAdd;
    stops << kFinish << kHistorySource;
    if (showsSuggestions_) {
      const QList<PopularDistractionWebsite> visible = visibleSuggestions();
      for (int index : selectableSuggestionIndices()) stops << suggestionTarget(visible[index].domain);
    }
  } else {
    stops << kAddWebsite << kHistorySource;
  }
  for (const QString& domain : blockedDomains_) stops << removeBlockedTarget(domain);
  return stops;
}

bool BlockedWebsitesPopoverModel::movePopoverFocus(bool forward) {
  const QStringList stops = focusStops();
  const qsizetype at = focused_.isEmpty() ? -1 : stops.indexOf(focused_);
  if (stops.isEmpty()) return false;
  // Round the pop-over's own stops: past either end there is nothing of it
  // for the key to go on to, and the window behind is no place for it.
  const qsizetype n = stops.size();
  const qsizetype next = at < 0 ? (forward ? 0 : n - 1) : (at + (forward ? 1 : n - 1)) % n;
  // Tab out of the suggestions drops the pick that walking them made: else
  // "Add" and Return in the empty field would add a site only passed over,
  // and the ring would change as it is walked ("Add" coming and going).
  if (focusedSuggestionDomain() && !stops[next].startsWith(kSuggestionPrefix)) highlighted_.reset();
  focusPopoverTarget(stops[next]);
  return true;
}

void BlockedWebsitesPopoverModel::focusPopoverTarget(const QString& target) {
  focused_.clear();
  if (const auto domain = target.startsWith(kSuggestionPrefix) ? std::optional(target.mid(kSuggestionPrefix.size()))
                                                                : std::nullopt) {
    const QList<PopularDistractionWebsite> visible = visibleSuggestions();
    for (int i = 0; i < visible.size(); ++i)
      if (visible[i].domain == *domain) {
        focusSuggestion(i);
        return;
      }
  } else {
    focused_ = target;
  }
  emit stateChanged();
}

void BlockedWebsitesPopoverModel::handleEscape() {
  if (!guardHolds()) return;
  if (!isEntering_) {
    close();
  } else if (focusedSuggestionDomain() || highlighted_) {
    highlighted_.reset();
    showsSuggestions_ = false;
    focused_ = kField;
    emit stateChanged();
  } else if (showsSuggestions_) {
    showsSuggestions_ = false;
    highlighted_.reset();
    emit stateChanged();
  } else {
    cancelEntering();
  }
}

bool BlockedWebsitesPopoverModel::handleHistoryKeyboardCommand(int command) {
  using C = SessionKeyboardNavigation::Command;
  if (!guardHolds()) return false;
  switch (C(command)) {
    case C::moveUp: return moveSuggestionFocus(false);
    case C::moveDown: return moveSuggestionFocus(true);
    case C::toggleSelection:
      if (const auto domain = focusedSuggestionDomain(); domain && isEntering_) {
        commitDomain(*domain);
        return true;
      }
      return false;
    case C::focusNext: return movePopoverFocus(true);
    case C::focusPrevious: return movePopoverFocus(false);
    case C::submitFocusedItem:
      if (const auto domain = focusedSuggestionDomain(); domain && isEntering_) {
        for (const PopularDistractionWebsite& site : visibleSuggestions())
          if (site.domain == *domain) {
            commitDomain(*domain);
            return true;
          }
      }
      return false;
    case C::apply:
      if (!isEntering_) return false;
      addAndClose();
      return true;
    case C::cancel: handleEscape(); return true;
  }
  return false;
}

bool BlockedWebsitesPopoverModel::activateFocusedControl() {
  if (!guardHolds()) return false;
  if (focused_ == kAddWebsite) startEntering();
  else if (focused_ == kHistorySource) setShowsBrowserHistorySheet(true);
  else if (focused_ == kAdd) {
    if (canCommit()) submitCurrentWebsite();
  } else if (focused_ == kFinish) addAndClose();
  else if (focused_.startsWith(kRemoveBlockedPrefix)) removeDomain(focused_.mid(kRemoveBlockedPrefix.size()));
  else return false;
  return true;
}
