#include "ui/kit/KelvoModal.h"

#include <QCoreApplication>
#include <QHash>
#include <QKeyEvent>
#include <QQuickWindow>

#include "ui/kit/KelvoAccessibleReach.h"
#include "ui/kit/KelvoInertLayer.h"

namespace {

using KelvoAccessibleReach::isInside;

// The active cards of each window, the latest last.
QHash<QQuickWindow*, QList<QPointer<KelvoModalAttached>>>& stacks() {
  static QHash<QQuickWindow*, QList<QPointer<KelvoModalAttached>>> cards;
  return cards;
}

// Whether `item` holds `root`: the items the card is drawn in stay listed (their
// other children are out of reach), as the overlay that holds a pop-up.
bool holds(const QQuickItem* item, const QQuickItem* root) {
  for (const QQuickItem* up = root; up; up = up->parentItem())
    if (up == item) return true;
  return isInside(root, item);
}

// The items Tab stops at inside `root`, in the focus chain's order.
QList<QQuickItem*> tabStopsInside(QQuickItem* root) {
  QList<QQuickItem*> stops;
  QQuickItem* item = root;
  for (int guard = 0; guard < 2000; ++guard) {
    item = item->nextItemInFocusChain(true);
    if (!item || item == root || stops.contains(item)) break;
    if (isInside(item, root))
      stops << item;
    else if (!stops.isEmpty())
      break;  // past the card's own items
  }
  return stops;
}

// Keeps Tab and Shift+Tab inside the card on top of a window.
class TabKeeper : public QObject {
 public:
  static TabKeeper& shared() {
    static TabKeeper keeper;
    return keeper;
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    const bool backtab =
        key->key() == Qt::Key_Backtab || (key->key() == Qt::Key_Tab && key->modifiers().testFlag(Qt::ShiftModifier));
    if (!backtab && key->key() != Qt::Key_Tab) return false;
    if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
    if (auto* content = qobject_cast<QQuickItem*>(watched)) return stepFromContent(content->window(), backtab);
    auto* window = qobject_cast<QQuickWindow*>(watched);
    QQuickItem* root = window ? KelvoModal::topRoot(window) : nullptr;
    if (!root) return false;
    QQuickItem* focused = window->activeFocusItem();
    if (focused && focused != window->contentItem() && isInside(focused, root)) {
      // Qt moves the focus as ever while it stays inside (the item's own keys first).
      QQuickItem* next = focused->nextItemInFocusChain(!backtab);
      if (next && isInside(next, root)) return false;
      // An item that claims the key for itself (a shortcut capture) gets it.
      QKeyEvent claim(QEvent::ShortcutOverride, key->key(), key->modifiers(), key->text());
      claim.ignore();
      QCoreApplication::sendEvent(focused, &claim);
      if (claim.isAccepted()) return false;
    }
    wrap(root, backtab);
    return true;
  }

  static void wrap(QQuickItem* root, bool backtab) {
    const QList<QQuickItem*> stops = tabStopsInside(root);
    if (!stops.isEmpty()) {
      QQuickItem* target = backtab ? stops.last() : stops.first();
      target->forceActiveFocus(backtab ? Qt::BacktabFocusReason : Qt::TabFocusReason);
    }
  }

  // A Tab that reached the window's content item unanswered: no item from the
  // focused one up is a Tab stop (a card holding the keys on its own surface),
  // and Qt would walk on from the content item, to the first control of the
  // window, behind the card. The step is taken from the focused item instead.
  static bool stepFromContent(QQuickWindow* window, bool backtab) {
    QQuickItem* root = window ? KelvoModal::topRoot(window) : nullptr;
    QQuickItem* focused = window ? window->activeFocusItem() : nullptr;
    if (!root || !focused || focused == window->contentItem() || !isInside(focused, root)) return false;
    QQuickItem* next = focused->nextItemInFocusChain(!backtab);
    if (next && isInside(next, root))
      next->forceActiveFocus(backtab ? Qt::BacktabFocusReason : Qt::TabFocusReason);
    else
      wrap(root, backtab);
    return true;
  }
};

void keepTabs(QQuickWindow* window, bool keep) {
  for (QObject* watched : {static_cast<QObject*>(window), static_cast<QObject*>(window->contentItem())}) {
    if (!watched) continue;
    if (keep) watched->installEventFilter(&TabKeeper::shared());
    else watched->removeEventFilter(&TabKeeper::shared());
  }
}

// After the card on top changed: what assistive technologies hold is made anew.
void topChanged(QQuickWindow* window) {
  if (window) KelvoAccessibleReach::refresh(window->contentItem());
}

}  // namespace

KelvoModalAttached::KelvoModalAttached(QObject* parent) : QObject(parent) { KelvoAccessibleReach::install(); }

KelvoModalAttached::~KelvoModalAttached() {
  active_ = false;
  if (!window_) return;
  QQuickWindow* const window = window_;
  auto& cards = stacks()[window];
  cards.removeAll(this);
  cards.removeAll(nullptr);
  if (cards.isEmpty()) {
    stacks().remove(window);
    keepTabs(window, false);
  }
  topChanged(window);
}

QQuickItem* KelvoModalAttached::root() const {
  QObject* const attachee = parent();
  if (auto* item = qobject_cast<QQuickItem*>(attachee)) return item;
  // A pop-up's item is its child object (and a child of the window's overlay once shown).
  if (attachee && attachee->inherits("QQuickPopup"))
    for (QObject* child : attachee->children())
      if (child->inherits("QQuickPopupItem")) return qobject_cast<QQuickItem*>(child);
  return nullptr;
}

void KelvoModalAttached::setActive(bool active) {
  if (active_ == active) return;
  active_ = active;
  place();
  emit activeChanged();
}

// Into the stack of the root's window (on top) while active, out of it otherwise.
void KelvoModalAttached::place() {
  QQuickItem* const root = this->root();
  if (root != watchedRoot_) {
    if (watchedRoot_) disconnect(watchedRoot_, &QQuickItem::windowChanged, this, nullptr);
    watchedRoot_ = root;
    if (root) connect(root, &QQuickItem::windowChanged, this, [this] { place(); });
  }
  QQuickWindow* const window = active_ && root ? root->window() : nullptr;
  if (window_ == window && (!window || stacks().value(window).contains(this))) return;

  // (The card on top may have changed before this runs: a pop-up's item leaves
  // the window before the pop-up says it is hidden. So both windows are made anew.)
  QQuickWindow* const left = window_ != window ? window_.data() : nullptr;
  if (window_) {
    auto& cards = stacks()[window_];
    cards.removeAll(this);
    cards.removeAll(nullptr);
    if (cards.isEmpty()) {
      stacks().remove(window_);
      keepTabs(window_, false);
    }
  }
  window_ = window;
  if (window) {
    auto& cards = stacks()[window];
    if (cards.isEmpty()) keepTabs(window, true);
    cards.append(this);
  }
  topChanged(left);
  topChanged(window);
}

QQuickItem* KelvoModal::topRoot(QQuickWindow* window) {
  const auto it = stacks().constFind(window);
  if (it == stacks().constEnd()) return nullptr;
  for (auto card = it->crbegin(); card != it->crend(); ++card) {
    if (!*card) continue;
    QQuickItem* const root = (*card)->root();
    // A card under an inert layer waits under the layer's own card.
    if (root && root->window() == window && !KelvoInertLayer::isInert(root)) return root;
  }
  return nullptr;
}

bool KelvoModal::covers(const QQuickItem* item) {
  QQuickWindow* const window = item ? item->window() : nullptr;
  QQuickItem* const root = window ? topRoot(window) : nullptr;
  return root && !isInside(item, root) && !holds(item, root);
}
