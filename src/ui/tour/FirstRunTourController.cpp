/*
 * Runs the tour as a state machine that is inactive, resolving a step or showing one. advance()
 * looks for the next step with a target on screen, waiting briefly for one that may appear or must
 * be scrolled into view, and show() puts it up. Reports of changed targets, keys, the card's
 * buttons and the tray menu move it on, and finish() ends it. Showing, waiting and finishing each
 * raise the generation, so a timer from an earlier wait does nothing. The key filter and the menu
 * observers are in place only while a tour runs.
 */
#include "FirstRunTourController.h"

#include <QAccessible>
#include <QGuiApplication>
#include <QInputMethodQueryEvent>
#include <QKeyEvent>
#include <QWindow>

#include "platform/KeyHold.h"
#include "platform/UserDefaults.h"

namespace {
FirstRunTourController* sharedController = nullptr;

// Both are written together in writeSeen(); renaming one would leave the values already stored
// under the old name unread.
const QString completedKey = QStringLiteral("hasCompletedFirstRunTour");
const QString versionKey = QStringLiteral("firstRunTourVersion");

// Text is being edited when the focused object takes input-method text.
bool focusIsEditingText() {
  QObject* focus = QGuiApplication::focusObject();
  if (!focus) return false;
  // sendEvent() is synchronous, so the focused object has filled in its answers when it returns. A
  // read-only field does not count as editing and leaves the keys to the tour.
  QInputMethodQueryEvent query(Qt::ImEnabled | Qt::ImReadOnly);
  QCoreApplication::sendEvent(focus, &query);
  return query.value(Qt::ImEnabled).toBool() && !query.value(Qt::ImReadOnly).toBool();
}

// Return on a focused button presses that button, not Next.
bool focusIsButton() {
  QObject* focus = QGuiApplication::focusObject();
  QAccessibleInterface* element = focus ? QAccessible::queryAccessibleInterface(focus) : nullptr;
  return element && element->isValid() &&
         (element->role() == QAccessible::Button || element->role() == QAccessible::Link);
}
}  // namespace

FirstRunTourController::FirstRunTourController(Collaborators c, QObject* parent) : QObject(parent), c_(std::move(c)) {
  if (!c_.clock) c_.clock = &Clock::shared();
  // Filled in before the default scroll request below, which captures this pointer.
  if (!c_.center) c_.center = &NotificationCenter::defaultCenter();
  if (!c_.requestScroll) {
    NotificationCenter* center = c_.center;
    c_.requestScroll = [center](TourTargetID target) {
      center->post(Notifications::kelvoTourScrollRequested, Tour::scrollID(target));
    };
  }
}

FirstRunTourController::~FirstRunTourController() {
  removeSystemHooks();
  // Another controller may have been made the shared one since; its registration must survive this
  // destructor.
  if (sharedController == this) sharedController = nullptr;
}

FirstRunTourController* FirstRunTourController::shared() { return sharedController; }
void FirstRunTourController::setShared(FirstRunTourController* controller) { sharedController = controller; }

void FirstRunTourController::setPhase(TourPhase phase) {
  if (phase_ == phase) return;
  phase_ = phase;
  emit phaseChanged();
}

bool FirstRunTourController::isAvailable(TourTargetID target) const {
  // The tray icon is not among the reported targets: it counts as available when its frame can be
  // told. The modal is reported only to pause the tour and can never carry a step.
  if (target == TourTargetID::menuBarIcon) return c_.menuBarIconFrame && c_.menuBarIconFrame().has_value();
  if (target == TourTargetID::contentModal) return false;
  return visible_.contains(target);
}

// The order of a step's targets is their order of preference: the first one on screen wins.
std::optional<TourTargetID> FirstRunTourController::firstAvailable(int index) const {
  for (TourTargetID t : c_.steps.at(index).targets)
    if (isAvailable(t)) return t;
  return std::nullopt;
}

// Finds a target that exists but is out of view, which is the case scrolling can help.
std::optional<TourTargetID> FirstRunTourController::scrollableTarget(int index) const {
  for (TourTargetID t : c_.steps.at(index).targets)
    if (t != TourTargetID::menuBarIcon && present_.contains(t) && !visible_.contains(t)) return t;
  return std::nullopt;
}

void FirstRunTourController::start(TourMode mode, std::function<void()> onFinish) {
  // A tour under way is not restarted, so its mode, callback and history stay intact.
  if (!phase_.isInactive()) return;
  mode_ = mode;
  onFinish_ = std::move(onFinish);
  isStatusMenuOpen_ = false;
  advancesWhenStatusMenuCloses_ = false;
  history_.clear();
  installSystemHooks();
  if (c_.track) c_.track({QStringLiteral("tour_started"), {{QStringLiteral("mode"), Tour::rawValue(mode_)}}});
  advance(0, true);
}

// Only the first step tried may be waited for, and only if the caller expects its target to
// appear. With steps 2 and 3 both absent, an expecting call waits half a second on 2; endWait()
// then goes on to 3 without expecting, which is passed over at once. Running out of steps
// completes the tour.
void FirstRunTourController::advance(int index, bool expecting) {
  while (index < c_.steps.size()) {
    if (auto t = firstAvailable(index)) return show(index, *t);
    if (auto t = scrollableTarget(index)) return beginScrollWait(index, *t);
    if (expecting) return beginWait(index, WaitReason::appearance, 0.5);
    ++index;
    expecting = false;
  }
  finish(true);
}

void FirstRunTourController::writeSeen() {
  // A replayed tour leaves the stored marks alone. In a first run they are set with the first step
  // shown, so quitting halfway does not bring them back to unset.
  if (mode_ != TourMode::firstRun || !c_.defaults) return;
  c_.defaults->set(completedKey, true);
  c_.defaults->set(versionKey, 1);
}

void FirstRunTourController::show(int index, TourTargetID target) {
  ++generation_;
  setPhase(TourPhase::showing({index, target}));
  // back() cuts the history before it calls this, and the step shown is then appended again. The
  // check keeps a step shown twice in a row from needing two steps back.
  if (history_.isEmpty() || history_.last() != index) history_.append(index);
  writeSeen();
  if (c_.track)
    c_.track({QStringLiteral("tour_step_shown"),
              {{QStringLiteral("step"), TourStep::rawValue(c_.steps.at(index).id)},
               {QStringLiteral("mode"), Tour::rawValue(mode_)}}});
  updateMenuBarPresentation();
}

void FirstRunTourController::beginWait(int index, WaitReason reason, double delay) {
  const int g = ++generation_;
  waitReason_ = reason;
  setPhase(TourPhase::resolving(index));
  updateMenuBarPresentation();
  QPointer<FirstRunTourController> self(this);
  wait_ = c_.clock->after(std::max(0.0, delay), [self, g, index] {
    // The timer acts only if its own wait is still the current one; a step shown, a newer wait or
    // the end of the tour has raised the generation by then.
    if (!self || self->generation_ != g || self->phase_ != TourPhase::resolving(index)) return;
    self->endWait(index);
  });
}

void FirstRunTourController::beginScrollWait(int index, TourTargetID target) {
  // The wait starts before the scroll is requested: should the scroll report new targets at once,
  // updateTargets() already finds a scroll wait and leaves it to run out.
  beginWait(index, WaitReason::scroll, 0.2);
  c_.requestScroll(target);
}

// The last look after a wait: a step whose target still is not on screen is passed over.
void FirstRunTourController::endWait(int index) {
  if (auto t = firstAvailable(index)) return show(index, *t);
  advance(index + 1, false);
}

void FirstRunTourController::updateTargets(const QSet<TourTargetID>& present, const QSet<TourTargetID>& visible) {
  const bool paused = present.contains(TourTargetID::contentModal);
  if (paused != isPaused_) {
    isPaused_ = paused;
    emit pausedChanged();
  }
  if (present == present_ && visible == visible_) return;
  present_ = present;
  visible_ = visible;
  emit targetsChanged();
  if (phase_.isResolving()) {
    // A target can come into view while the scroll is still moving, so the full wait runs and
    // endWait() decides. A wait for appearance ends as soon as a target is there.
    if (waitReason_ == WaitReason::scroll) return;
    const int index = phase_.stepIndex;
    if (auto t = firstAvailable(index)) return show(index, *t);
    if (auto t = scrollableTarget(index)) return beginScrollWait(index, *t);
    return;
  }
  if (phase_.isShowing()) {
    const TourShownStep shown = phase_.shown();
    // Scrolling the target out of view keeps the step; only its disappearance from the present
    // targets moves the tour on, with a wait for the next one.
    if (shown.target == TourTargetID::menuBarIcon || present_.contains(shown.target)) return;
    advance(shown.index + 1, true);
  }
}

void FirstRunTourController::next() {
  if (!phase_.isShowing()) return;
  const TourShownStep shown = phase_.shown();
  // Comes before the action lookup: on the last step Next only ends the tour and runs no
  // registered action.
  if (shown.index >= lastIndex()) return finish(true);
  bool ran = false;
  if (auto it = actions_.find(shown.target); it != actions_.end()) {
    auto perform = it->perform;  // the action may unregister itself
    perform();
    ran = true;
  }
  // The action may itself have moved or ended the tour, and advancing again would pass over a
  // step. If an action ran, the next target is given time to appear.
  if (phase_ == TourPhase::showing(shown)) advance(shown.index + 1, ran);
}

// Follows the same search as back(), so the answer is true exactly when back() would find a step
// to show.
bool FirstRunTourController::canGoBack() const {
  if (!phase_.isShowing()) return false;
  QList<int> copy = history_;
  if (!copy.isEmpty() && copy.last() == phase_.stepIndex) copy.removeLast();
  for (int e : copy)
    if (firstAvailable(e)) return true;
  return false;
}

void FirstRunTourController::back() {
  if (!phase_.isShowing()) return;
  QList<int> copy = history_;
  if (!copy.isEmpty() && copy.last() == phase_.stepIndex) copy.removeLast();
  while (!copy.isEmpty()) {
    const int e = copy.takeLast();
    if (auto t = firstAvailable(e)) {
      // With history 0, 2, 3 and step 3 showing, going back to 2 leaves 0 here and show() appends
      // 2 again. If 2 has no target on screen, 0 is tried. If none has, the history stays whole.
      history_ = copy;
      return show(e, *t);
    }
  }
}

// The user used the highlighted control itself, so its registered action is not run again here.
// False means the target was not the one being shown.
bool FirstRunTourController::targetActivated(TourTargetID target) {
  if (!phase_.isShowing() || phase_.target != target) return false;
  const int index = phase_.stepIndex;
  if (index < lastIndex())
    advance(index + 1, false);
  else
    finish(true);
  return true;
}

void FirstRunTourController::skip() {
  if (phase_.isInactive()) return;
  // Closing the last card counts as completing the tour. Closing during a wait counts as skipping,
  // with "none" as the step.
  finish(phase_.isShowing() && phase_.stepIndex >= lastIndex());
}

void FirstRunTourController::finish(bool completed) {
  if (phase_.isInactive()) return;
  // Read before the phase turns inactive, after which the shown step is gone.
  const QString step =
      phase_.isShowing() ? TourStep::rawValue(c_.steps.at(phase_.stepIndex).id) : QStringLiteral("none");
  // Taken out of the member, so it can run only once and a tour started from within it can set its
  // own.
  auto onFinish = std::exchange(onFinish_, {});
  ++generation_;
  setPhase(TourPhase::inactive());
  isStatusMenuOpen_ = false;
  advancesWhenStatusMenuCloses_ = false;
  removeSystemHooks();
  if (c_.menuBarPresenter) c_.menuBarPresenter->dismiss();
  // Also covers a first run that ended without a single step shown.
  writeSeen();
  const QString mode = Tour::rawValue(mode_);
  if (c_.track) {
    if (completed)
      c_.track({QStringLiteral("tour_completed"), {{QStringLiteral("mode"), mode}}});
    else
      c_.track({QStringLiteral("tour_skipped"), {{QStringLiteral("step"), step}, {QStringLiteral("mode"), mode}}});
  }
  if (mode_ == TourMode::firstRun && onFinish) onFinish();
}

TourCalloutContent FirstRunTourController::calloutContent(const TourShownStep& shown) {
  const TourStep& step = c_.steps.at(shown.index);
  // A step with several possible targets may word its card differently for the one found.
  const TourStep::Copy copy = step.alternateCopy.value(shown.target, step.copy);
  TourCalloutContent content;
  content.title = copy.title;
  content.message = copy.message;
  content.index = shown.index;
  content.total = static_cast<int>(c_.steps.size());
  content.isLast = shown.index >= content.total - 1;
  content.canGoBack = canGoBack();
  // The card may outlive the controller; its buttons then do nothing.
  QPointer<FirstRunTourController> self(this);
  content.onNext = [self] {
    if (self) self->next();
  };
  content.onBack = [self] {
    if (self) self->back();
  };
  content.onClose = [self] {
    if (self) self->skip();
  };
  return content;
}

void FirstRunTourController::statusMenuWillOpen() {
  isStatusMenuOpen_ = true;
  // Opening the menu is what the tray step asks for, but the tour moves on only when the menu
  // closes. Meanwhile the card is taken down.
  if (phase_.isShowing() && phase_.target == TourTargetID::menuBarIcon) advancesWhenStatusMenuCloses_ = true;
  updateMenuBarPresentation();
}

void FirstRunTourController::statusMenuDidClose() {
  isStatusMenuOpen_ = false;
  if (!advancesWhenStatusMenuCloses_) return updateMenuBarPresentation();
  advancesWhenStatusMenuCloses_ = false;
  // Checked again, since the tour may have left the tray step while the menu was open.
  if (phase_.isShowing() && phase_.target == TourTargetID::menuBarIcon) advance(phase_.stepIndex + 1, false);
}

// Brings the tray card in line with the current state; called after a change of step or menu, it
// either presents a fresh card or dismisses the old one.
void FirstRunTourController::updateMenuBarPresentation() {
  if (!c_.menuBarPresenter) return;
  if (phase_.isShowing() && phase_.target == TourTargetID::menuBarIcon && !isStatusMenuOpen_) {
    if (auto frame = c_.menuBarIconFrame ? c_.menuBarIconFrame() : std::nullopt) {
      c_.menuBarPresenter->present(calloutContent(phase_.shown()), *frame);
      return;
    }
  }
  c_.menuBarPresenter->dismiss();
}

void FirstRunTourController::registerAction(TourTargetID id, const QUuid& token, std::function<void()> perform) {
  actions_.insert(id, {token, std::move(perform)});
}

void FirstRunTourController::unregisterAction(TourTargetID id, const QUuid& token) {
  auto it = actions_.find(id);
  // The token tells registrations of one target apart: when a new owner registers before the old
  // one unregisters, the newer action stays.
  if (it != actions_.end() && it->token == token) actions_.erase(it);
}

void FirstRunTourController::installSystemHooks() {
  if (hooksInstalled_) return;
  hooksInstalled_ = true;
  // Behind the hold on stray keys: a key typed for another program never pages the tour.
  KeyHold::installBehind(this);
  QPointer<FirstRunTourController> self(this);
  observers_.push_back(c_.center->addObserver(Notifications::kelvoStatusMenuWillOpen, [self](const Notification&) {
    if (self) self->statusMenuWillOpen();
  }));
  observers_.push_back(c_.center->addObserver(Notifications::kelvoStatusMenuDidClose, [self](const Notification&) {
    if (self) self->statusMenuDidClose();
  }));
}

void FirstRunTourController::removeSystemHooks() {
  if (hooksInstalled_) {
    // The application object may already be gone when the controller is destroyed late in
    // shutdown.
    if (QCoreApplication* app = QCoreApplication::instance()) app->removeEventFilter(this);
    hooksInstalled_ = false;
  }
  observers_.clear();
}

bool FirstRunTourController::keyWindowIsMain(QWindow* window) const {
  if (!window) return false;
  if (c_.isMainWindow) return c_.isMainWindow(window);
  // Goes by the class name in Qt's meta-object, so classes derived from it count too.
  return window->inherits("KelvoMainWindow");
}

bool FirstRunTourController::handleKeyDown(int key, bool editingText, QWindow* keyWindow) {
  if (!phase_.isShowing() || isPaused_ || !keyWindowIsMain(keyWindow)) return false;
  switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      if (editingText || focusIsButton()) return false;
      next();
      return true;
    case Qt::Key_Right:
      if (editingText) return false;
      next();
      return true;
    case Qt::Key_Left:
      if (editingText) return false;
      back();
      return true;
    case Qt::Key_Escape:
      // Works even while text is being edited, unlike the arrows and Return.
      if (phase_.stepIndex < lastIndex())
        skip();
      else
        next();
      return true;
    default:
      return false;
  }
}

bool FirstRunTourController::handleKeyEvent(int key, Qt::KeyboardModifiers modifiers, bool isAutoRepeat,
                                            bool editingText, QWindow* keyWindow) {
  // Shift is let through, as Shift+Tab needs it below.
  if (modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
  // The tray step's card is in a window of its own, and the main window
  // under the dimmed layer has nothing to reach: Tab, Shift+Tab and F6 go
  // to the card's buttons.
  if ((key == Qt::Key_Tab || key == Qt::Key_Backtab || key == Qt::Key_F6) && phase_.isShowing() && !isPaused_ &&
      phase_.target == TourTargetID::menuBarIcon && keyWindowIsMain(keyWindow) && c_.menuBarPresenter)
    return c_.menuBarPresenter->takeKeys();
  if (isAutoRepeat) {
    // A held key is swallowed where a press would be taken, and does nothing.
    if (!phase_.isShowing() || isPaused_ || !keyWindowIsMain(keyWindow)) return false;
    if (key == Qt::Key_Escape) return true;
    const bool navigation =
        key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Left || key == Qt::Key_Right;
    return navigation && !editingText;
  }
  return handleKeyDown(key, editingText, keyWindow);
}

bool FirstRunTourController::eventFilter(QObject* watched, QEvent* event) {
  // On the tray step F6 is the tour's, not the window's shortcut (sent to the focused item first).
  if (event->type() == QEvent::ShortcutOverride) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_F6 && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) &&
        phase_.isShowing() && !isPaused_ && phase_.target == TourTargetID::menuBarIcon &&
        keyWindowIsMain(QGuiApplication::focusWindow()) && c_.menuBarPresenter) {
      // An accepted override makes Qt deliver F6 as an ordinary key press, which then reaches
      // handleKeyEvent() through the branch below.
      event->accept();
      return true;
    }
    return false;
  }
  // Key presses reach the window first, then its items: take them once, at the window.
  if (event->type() != QEvent::KeyPress) return false;
  auto* window = qobject_cast<QWindow*>(watched);
  if (!window || window != QGuiApplication::focusWindow()) return false;
  auto* key = static_cast<QKeyEvent*>(event);
  return handleKeyEvent(key->key(), key->modifiers(), key->isAutoRepeat(), focusIsEditingText(), window);
}
