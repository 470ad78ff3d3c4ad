/*
 * Turns typing, picks and keys in the website dialog into a growing list of collected domains.
 * Typed entries and picked rows both end in collect(), which either refuses with a message or
 * appends the domain and clears the entry; commitAdd() then hands the whole list out through
 * `added`. The rows, the focus ring and canAdd() are worked out afresh from the stored state on
 * each read, so a change has to end in stateChanged. Focus is a string and the highlight is an
 * index into the visible suggestions, so the two have to move together and the index is dropped
 * when the draft changes. Key handling stops while keyboard navigation is off or the history sheet
 * is open.
 */
#include "ui/presets/KelvoAddWebsiteModel.h"

#include "web/DomainEntryValidation.h"
#include "platform/Clock.h"
#include "ui/main/SessionKeyboardNavigation.h"
#include "ui/suggestions/WebsiteSuggestionFocus.h"

#include <QVariantMap>

namespace {
// These strings are shared with the view through focusedTarget. The two ending in a colon are
// prefixes with the domain after them: "suggestion:example.com" loses 11 characters and gives
// "example.com". focusInput() in the header spells "input" itself, so change both together.
const QString kInput = QStringLiteral("input");
const QString kHistorySource = QStringLiteral("historySource");
const QString kSuggestion = QStringLiteral("suggestion:");
const QString kRemoveSelection = QStringLiteral("removeSelection:");
const QString kCancel = QStringLiteral("cancel");
const QString kAdd = QStringLiteral("add");

// Lets a title such as "Example.com " equal the domain "example.com", so the row does not show the
// same text twice.
QString comparable(const QString& text) { return text.trimmed().toLower(); }
}  // namespace

// The clock is kept by reference and must outlive the model. Any function in `sources` may be
// empty; the readers then fall back to an empty set, no label or a count of zero.
KelvoAddWebsiteModel::KelvoAddWebsiteModel(Sources sources, Clock& clock, QObject* parent)
    : QObject(parent), sources_(std::move(sources)), clock_(clock) {}

void KelvoAddWebsiteModel::setTitle(const QString& title) {
  if (title == title_) return;
  title_ = title;
  emit inputsChanged();
}

void KelvoAddWebsiteModel::setPlaceholder(const QString& placeholder) {
  if (placeholder == placeholder_) return;
  placeholder_ = placeholder;
  emit inputsChanged();
}

// A QSet has no fixed order, so the list is sorted to give readers the same order each time.
QStringList KelvoAddWebsiteModel::existingDomainsList() const {
  QStringList list(existing_.begin(), existing_.end());
  list.sort();
  return list;
}

void KelvoAddWebsiteModel::setExistingDomains(const QStringList& domains) {
  existing_ = QSet<QString>(domains.begin(), domains.end());
  emit stateChanged();
}

// Writing back the same text changes nothing. That matters after a refusal, where the draft stays
// in place and an echo from the field must not wipe the message.
void KelvoAddWebsiteModel::setDraft(const QString& text) {
  if (text == draft_) return;
  draft_ = text;
  validationMessage_.clear();
  // The index pointed into the list filtered by the old text and could now mean another website.
  highlighted_.reset();
  showsSuggestions_ = true;
  emit stateChanged();
}

void KelvoAddWebsiteModel::setKeyboardNavigationIsActive(bool active) {
  if (active == keyboardNavigationIsActive_) return;
  keyboardNavigationIsActive_ = active;
  emit keyboardNavigationIsActiveChanged();
  if (!active) {
    setShowsBrowserHistorySheet(false);
  } else if (focused_.isEmpty()) {
    // The queued call may run after the model is gone. The weak pointer expires with `alive_`, and
    // it is tested first so that no member is read in that case. The other conditions are tested
    // again because focus or navigation may have changed since the call was posted.
    std::weak_ptr<int> alive = alive_;
    clock_.post([this, alive] {
      if (alive.lock() && keyboardNavigationIsActive_ && focused_.isEmpty()) setFocusedTarget(kInput);
    });
  }
}

void KelvoAddWebsiteModel::setShowsBrowserHistorySheet(bool shown) {
  if (shown == showsSheet_) return;
  showsSheet_ = shown;
  emit stateChanged();
}

// Keeps the highlight when the target is a suggestion but does not look up that row's index;
// focusModalTarget() does.
void KelvoAddWebsiteModel::setFocusedTarget(const QString& target) {
  if (target == focused_) return;
  focused_ = target;
  // A highlight left behind would be added by the next Return or Add.
  if (!target.startsWith(kSuggestion)) highlighted_.reset();
  emit stateChanged();
}

QList<PopularDistractionWebsite> KelvoAddWebsiteModel::suggestions() const {
  const QSet<QString> history = sources_.historyDomains ? sources_.historyDomains() : QSet<QString>();
  const QSet<QString> browser = sources_.browserDomains ? sources_.browserDomains() : QSet<QString>();
  return PopularDistractionWebsites::suggestions(draft_, history, browser, existing_);
}

// At most eight rows: 12 matches give 8, and 3 give 3. Highlight indices count within this
// shortened list.
QList<PopularDistractionWebsite> KelvoAddWebsiteModel::visibleSuggestions() const {
  if (!showsSuggestions_) return {};
  return suggestions().mid(0, kVisibleSuggestionLimit);
}

// The numbers are positions in visibleSuggestions(), not a new numbering: with three rows and the
// second already included, the result is 0 and 2. Domains collected in this dialog stay
// selectable, so that they can be toggled off again.
QList<int> KelvoAddWebsiteModel::selectableSuggestionIndices() const {
  const QList<PopularDistractionWebsite> visible = visibleSuggestions();
  QList<int> indices;
  for (int i = 0; i < visible.size(); ++i)
    if (!PopularDistractionWebsites::isAlreadyAdded(visible[i].domain, existing_)) indices << i;
  return indices;
}

QVariantList KelvoAddWebsiteModel::visibleSuggestionRows() const {
  const QList<PopularDistractionWebsite> visible = visibleSuggestions();
  QVariantList rows;
  for (int i = 0; i < visible.size(); ++i) {
    const PopularDistractionWebsite& site = visible[i];
    const std::optional<QString> source = sources_.sourceLabel ? sources_.sourceLabel(site.domain) : std::nullopt;
    // An empty variant marks a row without a source. `highlighted_ == i` is false for every row
    // while no highlight is set.
    rows << QVariantMap{{QStringLiteral("title"), site.title},
                        {QStringLiteral("domain"), site.domain},
                        {QStringLiteral("showsDomain"), comparable(site.title) != comparable(site.domain)},
                        {QStringLiteral("sourceLabel"), source ? QVariant(*source) : QVariant()},
                        {QStringLiteral("isSelected"), selected_.contains(site.domain)},
                        {QStringLiteral("isAlreadyAdded"), PopularDistractionWebsites::isAlreadyAdded(site.domain, existing_)},
                        {QStringLiteral("isHighlighted"), highlighted_ == i},
                        {QStringLiteral("index"), i}};
  }
  return rows;
}

// A draft of spaces alone counts as empty, so it needs at least one collected domain beside it.
bool KelvoAddWebsiteModel::canAdd() const { return !draft_.trimmed().isEmpty() || !selected_.isEmpty(); }

QString KelvoAddWebsiteModel::historySourceTitle() const {
  const int count = sources_.connectedProfileCount ? sources_.connectedProfileCount() : 0;
  if (count > 0) return QStringLiteral("Browser history \u00B7 %1 connected").arg(count);
  return QStringLiteral("Connect browser history\u2026");
}

// The existing domains are checked first, so a domain found in both places is reported as already
// included.
std::optional<QString> KelvoAddWebsiteModel::refusal(const QString& domain) const {
  if (PopularDistractionWebsites::isAlreadyAdded(domain, existing_)) return domain + QStringLiteral(" is already included.");
  if (selected_.contains(domain)) return domain + QStringLiteral(" is already in this selection.");
  return std::nullopt;
}

// Reads the focus string only; it does not check that the suggestion is still on screen.
std::optional<QString> KelvoAddWebsiteModel::focusedSuggestionDomain() const {
  if (!focused_.startsWith(kSuggestion)) return std::nullopt;
  return focused_.mid(kSuggestion.size());
}

bool KelvoAddWebsiteModel::addCurrentWebsite() {
  // A highlighted row wins over the typed text. The range check is needed because the list can
  // shrink, after a source changes for instance, while the index stays.
  const QList<PopularDistractionWebsite> visible = visibleSuggestions();
  if (highlighted_ && *highlighted_ >= 0 && *highlighted_ < visible.size())
    return addSuggestedWebsite(visible[*highlighted_].domain);
  const QString trimmed = draft_.trimmed();
  if (trimmed.isEmpty()) return false;
  // `value` has two meanings: the message to show when the entry is invalid, and the domain to
  // collect when it is valid.
  const DomainEntryValidation validation = DomainEntryValidation::validate(trimmed);
  if (!validation.isValid()) {
    validationMessage_ = validation.value;
    focusInput();
    emit stateChanged();
    emit refused();
    return false;
  }
  return collect(validation.value);
}

// Takes only a domain that is visible now. Anything else returns false without a message or a
// `refused` signal.
bool KelvoAddWebsiteModel::addSuggestedWebsite(const QString& domain) {
  bool visible = false;
  for (const PopularDistractionWebsite& site : visibleSuggestions()) visible = visible || site.domain == domain;
  if (!visible) return false;
  return collect(domain);
}

bool KelvoAddWebsiteModel::collect(const QString& domain) {
  // A refusal leaves the draft as typed, so that it can be corrected.
  if (const auto message = refusal(domain)) {
    validationMessage_ = *message;
    focusInput();
    emit stateChanged();
    emit refused();
    return false;
  }
  selected_ << domain;
  draft_.clear();
  highlighted_.reset();
  validationMessage_.clear();
  showsSuggestions_ = true;
  focusInput();
  // The state is complete before either signal goes out, so a listener to `collected` already
  // finds the domain in selectedDomains.
  emit stateChanged();
  emit collected(domain);
  return true;
}

void KelvoAddWebsiteModel::toggleSelection(const QString& domain) {
  if (PopularDistractionWebsites::isAlreadyAdded(domain, existing_)) {
    validationMessage_ = domain + QStringLiteral(" is already included.");
    emit stateChanged();
    emit refused();
    return;
  }
  // removeOne() answers whether the domain was there, so one call both removes and decides. With
  // "a.com" collected, toggling it removes it, `adds` is false and `collected` is not sent;
  // toggling again appends it.
  const bool adds = !selected_.removeOne(domain);
  if (adds) selected_ << domain;
  draft_.clear();
  highlighted_.reset();
  validationMessage_.clear();
  showsSuggestions_ = true;
  focusInput();
  emit stateChanged();
  if (adds) emit collected(domain);
}

void KelvoAddWebsiteModel::removeSelection(const QString& domain) {
  selected_.removeAll(domain);
  // The focused remove button disappears with its domain, so focus goes to a target that is always
  // in the ring.
  focusInput();
  emit stateChanged();
}

void KelvoAddWebsiteModel::commitAdd() {
  // Pending text or a highlight is collected first. If that is refused, nothing is sent: two
  // collected domains and one invalid entry keep the dialog open with the message showing.
  if ((!draft_.trimmed().isEmpty() || highlighted_) && !addCurrentWebsite()) return;
  if (selected_.isEmpty()) return;
  validationMessage_.clear();
  emit stateChanged();
  emit added(selected_);
}

// Tab order from top to bottom. Already included suggestions are skipped, and Add takes part only
// while canAdd() holds.
QStringList KelvoAddWebsiteModel::focusRing() const {
  QStringList ring{kInput, kHistorySource};
  if (showsSuggestions_) {
    const QList<PopularDistractionWebsite> visible = visibleSuggestions();
    for (int index : selectableSuggestionIndices()) ring << kSuggestion + visible[index].domain;
  }
  for (const QString& domain : selected_) ring << kRemoveSelection + domain;
  ring << kCancel;
  if (canAdd()) ring << kAdd;
  return ring;
}

bool KelvoAddWebsiteModel::moveModalFocus(bool forward) {
  const QStringList ring = focusRing();
  const qsizetype at = ring.indexOf(focused_);
  // Focus outside the ring enters at the near end. Going back adds size - 1 instead of subtracting
  // 1, which keeps the index from turning negative: in a ring of 5, position 0 goes to (0 + 4) % 5
  // = 4.
  if (focused_.isEmpty() || at < 0) focusModalTarget(forward ? ring.first() : ring.last());
  else focusModalTarget(ring[(at + (forward ? 1 : ring.size() - 1)) % ring.size()]);
  return true;
}

void KelvoAddWebsiteModel::focusModalTarget(const QString& target) {
  focused_ = target;
  // The highlight goes with the keys: leaving the list leaves nothing lit for Add to take.
  highlighted_.reset();
  if (target.startsWith(kSuggestion)) {
    const QString domain = target.mid(kSuggestion.size());
    // Finds the row's index so that Add or Return takes the website that has focus. A domain no
    // longer visible leaves no highlight.
    const QList<PopularDistractionWebsite> visible = visibleSuggestions();
    for (int i = 0; i < visible.size(); ++i)
      if (visible[i].domain == domain) { highlighted_ = i; break; }
  }
  emit stateChanged();
}

bool KelvoAddWebsiteModel::moveSuggestionFocus(bool isMovingDown) {
  if (!showsSuggestions_) return false;
  QStringList domains;
  for (const PopularDistractionWebsite& site : visibleSuggestions()) domains << site.domain;
  using Move = WebsiteSuggestionFocus::Move;
  // WebsiteSuggestionFocus decides the move and the switch carries it out. `unhandled` returns
  // false so that the key counts as unused, while `stay` uses it up without a change.
  const Move move = WebsiteSuggestionFocus::move(domains, selectableSuggestionIndices(), focusedSuggestionDomain(),
                                                 focused_ == kInput, highlighted_, isMovingDown);
  switch (move.kind) {
    case Move::Kind::unhandled: return false;
    case Move::Kind::stay: return true;
    case Move::Kind::toSuggestion:
      // `domains` follows the order of the visible rows, so one index serves both. Both fields are
      // set directly to send a single stateChanged.
      highlighted_ = move.index;
      focused_ = kSuggestion + domains[move.index];
      emit stateChanged();
      return true;
    case Move::Kind::toField:
      highlighted_.reset();
      focusInput();
      emit stateChanged();
      return true;
  }
  return false;
}

void KelvoAddWebsiteModel::handleEscape() {
  if (!guardHolds()) return;
  // One layer per press. From a suggestion, the first Escape returns to the field and hides the
  // list, and the second cancels. Typing brings the list back and with it that layer.
  if (focusedSuggestionDomain() || highlighted_) {
    highlighted_.reset();
    showsSuggestions_ = false;
    focusInput();
    emit stateChanged();
  } else if (showsSuggestions_) {
    showsSuggestions_ = false;
    highlighted_.reset();
    emit stateChanged();
  } else {
    emit cancelled();
  }
}

bool KelvoAddWebsiteModel::handleKeyboardCommand(int command) {
  using C = SessionKeyboardNavigation::Command;
  if (!guardHolds()) return false;
  switch (C(command)) {
    case C::moveUp: return moveSuggestionFocus(false);
    case C::moveDown: return moveSuggestionFocus(true);
    case C::toggleSelection:
      if (const auto domain = focusedSuggestionDomain()) {
        toggleSelection(*domain);
        return true;
      }
      return false;
    case C::focusNext: return moveModalFocus(true);
    case C::focusPrevious: return moveModalFocus(false);
    case C::submitFocusedItem:
      if (const auto domain = focusedSuggestionDomain()) {
        for (const PopularDistractionWebsite& site : visibleSuggestions())
          if (site.domain == *domain) {
            // The key counts as used even if the website is refused, since the refusal has then
            // been shown.
            addSuggestedWebsite(*domain);
            return true;
          }
      }
      return false;
    case C::apply: commitAdd(); return true;
    case C::cancel: handleEscape(); return true;
  }
  return false;
}

// The entry field and the suggestions are not buttons here, so they return false.
bool KelvoAddWebsiteModel::activateFocusedControl() {
  if (!guardHolds()) return false;
  if (focused_ == kHistorySource) setShowsBrowserHistorySheet(true);
  else if (focused_.startsWith(kRemoveSelection)) removeSelection(focused_.mid(kRemoveSelection.size()));
  else if (focused_ == kCancel) emit dismissRequested();
  else if (focused_ == kAdd) commitAdd();
  else return false;
  return true;
}

// Return in the field collects one website and does not send `added`. The result can be dropped
// because a refusal is told through the message and the signal.
void KelvoAddWebsiteModel::submitField() {
  if (guardHolds()) addCurrentWebsite();
}

void KelvoAddWebsiteModel::appear() {
  if (!keyboardNavigationIsActive_) return;
  std::weak_ptr<int> alive = alive_;
  // Unlike the call posted when navigation turns on, this one takes focus to the field even if
  // another target has it.
  clock_.post([this, alive] {
    if (alive.lock() && keyboardNavigationIsActive_) setFocusedTarget(kInput);
  });
}
