#include "ui/whatsnew/WNScene.h"

#include "session/SessionDisplayFormatter.h"

#include <algorithm>

WNScene::WNScene(Clock& clock, QObject* parent) : QObject(parent), clock_(clock) {}

WNScene::~WNScene() = default;

void WNScene::setActive(bool active) {
  if (active == active_) return;
  active_ = active;
  emit isActiveChanged();
  if (started_) restart();
}

void WNScene::setReduceMotion(bool reduce) {
  if (reduce == reduceMotion_) return;
  reduceMotion_ = reduce;
  emit reduceMotionChanged();
}

void WNScene::start() {
  if (started_) return;
  started_ = true;
  run();
}

void WNScene::restart() {
  if (pending_) {
    pending_.reset();
    cancelled();
  }
  run();
}

void WNScene::wait(double seconds, std::function<void()> then) {
  pending_ = clock_.after(seconds, [this, then = std::move(then)] {
    // The handle goes before the step runs, since the step may wait again.
    Timer done = std::move(pending_);
    then();
  });
}

void WNScene::setAnimation(WNSceneAnimation animation) {
  if (animation == animation_) return;
  animation_ = animation;
  emit animationChanged();
}

// Pick apps

WNPickAppsScene::WNPickAppsScene(QObject* parent) : WNPickAppsScene(Clock::shared(), parent) {}
WNPickAppsScene::WNPickAppsScene(Clock& clock, QObject* parent) : WNScene(clock, parent) {}

QVariant WNPickAppsScene::pinnedStep() const { return pinned_ ? QVariant(*pinned_) : QVariant(); }

void WNPickAppsScene::setPinnedStep(const QVariant& step) {
  std::optional<int> pinned;
  if (step.isValid() && !step.isNull()) {
    bool ok = false;
    const int value = step.toInt(&ok);
    if (ok) pinned = value;
  }
  if (pinned == pinned_) return;
  pinned_ = pinned;
  emit stepChanged();
}

int WNPickAppsScene::appsAdded() const { return std::min(2, std::max(shownStep() - 2, 0)); }
int WNPickAppsScene::websitesAdded() const { return std::min(2, std::max(shownStep() - 4, 0)); }

WNSceneAnimation WNPickAppsScene::animationForStep(int k, bool reduceMotion) {
  if (reduceMotion) return WNSceneAnimation::easeOut(0.2);
  if (k == 1) return WNSceneAnimation::easeOut(0.45);
  if (k == 2) return WNSceneAnimation::easeInOut(0.4);
  return WNSceneAnimation::spring(0.32);
}

void WNPickAppsScene::setPlayed(int step, WNSceneAnimation animation) {
  // An animation belongs to a change: a step set again leaves a running one alone.
  if (step == played_) return;
  setAnimation(animation);
  played_ = step;
  emit stepChanged();
}

void WNPickAppsScene::run() {
  if (pinned_) return;
  if (!isActive()) {
    setPlayed(0, WNSceneAnimation::none());
    return;
  }
  advance(1);
}

void WNPickAppsScene::advance(int k) {
  const double hold = double(holds[std::size_t(k - 1)]) / 1e9;
  wait(hold, [this, k] {
    if (k <= 6) {
      // Reduce motion is read afresh at every step.
      setPlayed(k, animationForStep(k, reduceMotion()));
      advance(k + 1);
    } else {
      setPlayed(0, WNSceneAnimation::easeInOut(0.3));
      advance(1);
    }
  });
}

// Preset highlight

WNPresetHighlight::WNPresetHighlight(QObject* parent) : WNPresetHighlight(Clock::shared(), parent) {}
WNPresetHighlight::WNPresetHighlight(Clock& clock, QObject* parent) : WNScene(clock, parent) {}

void WNPresetHighlight::set(bool on, WNSceneAnimation animation) {
  // A fade already running (the turn-off of a cancelled run) keeps its length.
  if (on == highlights_) return;
  setAnimation(animation);
  highlights_ = on;
  emit highlightsEditChanged();
}

void WNPresetHighlight::run() {
  pendingTurnOff_ = nullptr;
  if (!isActive() || reduceMotion()) {
    set(false, WNSceneAnimation::none());
    return;
  }
  pulse(2);
}

void WNPresetHighlight::pulse(int remaining) {
  wait(0.7, [this, remaining] {
    set(true, WNSceneAnimation::easeInOut(0.45));
    pendingTurnOff_ = [this] { set(false, WNSceneAnimation::easeInOut(0.55)); };
    wait(0.65, [this, remaining] {
      const auto turnOff = std::move(pendingTurnOff_);
      pendingTurnOff_ = nullptr;
      turnOff();
      if (remaining > 1) pulse(remaining - 1);
    });
  });
}

void WNPresetHighlight::cancelled() {
  // The wait before a turn-off ends early and the ring fades out; a wait before
  // a turn-on ends the run.
  if (!pendingTurnOff_) return;
  const auto turnOff = std::move(pendingTurnOff_);
  pendingTurnOff_ = nullptr;
  turnOff();
}

// Session countdown

WNSessionCountdown::WNSessionCountdown(QObject* parent) : WNSessionCountdown(Clock::shared(), parent) {}
WNSessionCountdown::WNSessionCountdown(Clock& clock, QObject* parent) : WNScene(clock, parent) {}

QString WNSessionCountdown::clockText() const { return SessionDisplayFormatter::clockString(seconds_); }

void WNSessionCountdown::setSeconds(int seconds) {
  if (seconds == seconds_) return;
  seconds_ = seconds;
  emit secondsChanged();
}

void WNSessionCountdown::run() {
  setSeconds(kStartSeconds);
  if (!isActive() || reduceMotion()) return;
  tick();
}

void WNSessionCountdown::tick() {
  wait(1, [this] {
    setSeconds(std::max(seconds_ - 1, 0));
    tick();
  });
}
