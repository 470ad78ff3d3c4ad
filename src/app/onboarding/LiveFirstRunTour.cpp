#include "app/onboarding/LiveFirstRunTour.h"

#include "platform/UserDefaults.h"
#include "stats/AnalyticsManager.h"

namespace {
FirstRunTourController::Collaborators live(std::function<std::optional<QRectF>()> iconFrame,
                                           TourMenuBarPresenting* presenter) {
  FirstRunTourController::Collaborators c;
  c.steps = TourStep::firstRun();
  c.defaults = &UserDefaults::standard();
  c.menuBarIconFrame = std::move(iconFrame);
  c.menuBarPresenter = presenter;
  c.clock = &Clock::shared();
  c.track = [](const AnalyticsEvent& event) { AnalyticsManager::shared().track(event); };
  c.center = &NotificationCenter::defaultCenter();
  return c;
}
}  // namespace

LiveFirstRunTour::LiveFirstRunTour(std::function<std::optional<QRectF>()> iconFrame, TourMenuBarPresenting* presenter)
    : controller_(live(std::move(iconFrame), presenter)) {
  FirstRunTourController::setShared(&controller_);
}

LiveFirstRunTour::~LiveFirstRunTour() { FirstRunTourController::setShared(nullptr); }

void LiveFirstRunTour::start(FirstRunTourMode mode, std::function<void()> onFinish) {
  controller_.start(mode == FirstRunTourMode::replay ? TourMode::replay : TourMode::firstRun, std::move(onFinish));
}
