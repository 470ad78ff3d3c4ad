#pragma once
// Runs the tour: picks each step's target, waits briefly for targets that are
// about to appear or scroll into view, passes over steps without one, keeps
// the history Back walks, answers the keys and the status-item menu, stores
// that the first run was seen and reports the tour to analytics. It draws
// nothing: the overlay reports the targets and asks for the callout.
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QSet>
#include <QUuid>
#include <functional>
#include <optional>

#include "TourSteps.h"
#include "platform/Clock.h"
#include "platform/NotificationCenter.h"
#include "stats/AnalyticsEvent.h"

class QWindow;
class UserDefaults;

// Shows the callout under the tray icon (screen coordinates, y down).
class TourMenuBarPresenting {
 public:
  virtual ~TourMenuBarPresenting() = default;
  virtual void present(const TourCalloutContent& content, const QRectF& icon) = 0;
  virtual void dismiss() = 0;
  // Gives the keys to the shown callout's buttons; false when none is shown.
  virtual bool takeKeys() { return false; }
};

class FirstRunTourController : public QObject {
  Q_OBJECT
 public:
  struct Collaborators {
    QList<TourStep> steps;
    UserDefaults* defaults = nullptr;
    std::function<std::optional<QRectF>()> menuBarIconFrame;
    TourMenuBarPresenting* menuBarPresenter = nullptr;
    Clock* clock = nullptr;
    std::function<void(const AnalyticsEvent&)> track;
    // Default: posts kelvoTourScrollRequested with the target's scroll id.
    std::function<void(TourTargetID)> requestScroll;
    NotificationCenter* center = nullptr;
    // The window whose keys the tour may take; default: a KelvoMainWindow.
    std::function<bool(QWindow*)> isMainWindow;
  };

  explicit FirstRunTourController(Collaborators c, QObject* parent = nullptr);
  ~FirstRunTourController() override;

  // The program's one tour, installed by the shell.
  static FirstRunTourController* shared();
  static void setShared(FirstRunTourController* controller);

  TourPhase phase() const { return phase_; }
  bool isPaused() const { return isPaused_; }
  TourMode mode() const { return mode_; }
  const QList<TourStep>& steps() const { return c_.steps; }
  QList<int> history() const { return history_; }

  void start(TourMode mode, std::function<void()> onFinish);
  void skip();
  void next();
  void back();
  bool canGoBack() const;
  bool targetActivated(TourTargetID target);
  void updateTargets(const QSet<TourTargetID>& present, const QSet<TourTargetID>& visible);
  TourCalloutContent calloutContent(const TourShownStep& shown);
  void statusMenuWillOpen();
  void statusMenuDidClose();
  // Ends the tour; a focus session starting completes it.
  void finish(bool completed);

  // Click actions that target views register for Next.
  void registerAction(TourTargetID id, const QUuid& token, std::function<void()> perform);
  void unregisterAction(TourTargetID id, const QUuid& token);
  bool hasAction(TourTargetID id) const { return actions_.contains(id); }

  // The key handling, also reached through the installed filter. Answers
  // whether the key was taken.
  bool handleKeyDown(int key, bool editingText, QWindow* keyWindow);
  // A whole key press as the filter sees it; answers whether it is swallowed.
  bool handleKeyEvent(int key, Qt::KeyboardModifiers modifiers, bool isAutoRepeat, bool editingText,
                      QWindow* keyWindow);

 signals:
  void phaseChanged();
  void pausedChanged();
  void targetsChanged();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  enum class WaitReason { appearance, scroll };
  struct RegisteredAction {
    QUuid token;
    std::function<void()> perform;
  };

  void setPhase(TourPhase phase);
  bool isAvailable(TourTargetID target) const;
  std::optional<TourTargetID> firstAvailable(int index) const;
  std::optional<TourTargetID> scrollableTarget(int index) const;
  void advance(int index, bool expectingNewTarget);
  void show(int index, TourTargetID target);
  void beginWait(int index, WaitReason reason, double delay);
  void beginScrollWait(int index, TourTargetID target);
  void endWait(int index);
  void writeSeen();
  void updateMenuBarPresentation();
  void installSystemHooks();
  void removeSystemHooks();
  bool keyWindowIsMain(QWindow* window) const;
  int lastIndex() const { return static_cast<int>(c_.steps.size()) - 1; }

  Collaborators c_;
  TourPhase phase_;
  bool isPaused_ = false;
  TourMode mode_ = TourMode::firstRun;
  std::function<void()> onFinish_;
  int generation_ = 0;
  QSet<TourTargetID> present_, visible_;
  QMap<TourTargetID, RegisteredAction> actions_;
  bool isStatusMenuOpen_ = false;
  bool advancesWhenStatusMenuCloses_ = false;
  QList<int> history_;
  WaitReason waitReason_ = WaitReason::appearance;
  bool hooksInstalled_ = false;
  std::vector<ObserverToken> observers_;
  Timer wait_;
};
