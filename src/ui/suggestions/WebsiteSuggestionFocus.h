#pragma once
// Up and Down through a list of website suggestions under an entry field, as
// every website entry with suggestions walks it: only the selectable rows are
// visited, the walk stops at the last one, and Up from the first goes back to
// the field. A plain rule; the caller holds the focus and the highlight.
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace WebsiteSuggestionFocus {

struct Move {
  enum class Kind {
    unhandled,     // the key goes on
    stay,          // used, nothing moves (Down on the last row)
    toSuggestion,  // focus and highlight the visible row `index`
    toField,       // the field takes focus back, the highlight goes
  };
  Kind kind = Kind::unhandled;
  int index = -1;
  friend bool operator==(const Move&, const Move&) = default;
};

// `visibleDomains` are the rows shown, `selectable` the indices into them that
// can be picked, ascending. `focusedDomain` is the row holding focus, if any.
inline Move move(const QStringList& visibleDomains, const QList<int>& selectable,
                 const std::optional<QString>& focusedDomain, bool fieldFocused, std::optional<int> highlighted,
                 bool isMovingDown) {
  const qsizetype n = selectable.size();
  if (n == 0) return {};
  const auto to = [&](qsizetype position) { return Move{Move::Kind::toSuggestion, selectable[position]}; };
  if (focusedDomain) {
    const qsizetype index = visibleDomains.indexOf(*focusedDomain);
    const qsizetype position = index < 0 ? -1 : selectable.indexOf(int(index));
    if (position >= 0) {
      const qsizetype next = position + (isMovingDown ? 1 : -1);
      if (next >= n) return {Move::Kind::stay, -1};
      if (next < 0) return {Move::Kind::toField, -1};
      return to(next);
    }
  }
  if (!fieldFocused) return {};
  const qsizetype p = highlighted ? selectable.indexOf(*highlighted) : -1;
  if (p < 0) return to(isMovingDown ? 0 : n - 1);
  return to(isMovingDown ? std::min(p + 1, n - 1) : std::max<qsizetype>(p - 1, 0));
}

}  // namespace WebsiteSuggestionFocus
