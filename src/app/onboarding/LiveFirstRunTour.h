#pragma once
// The program's first-run tour, as the shell reaches it: one controller over
// the standard defaults, the live clock, analytics and the tray icon's frame.
#include <QRectF>
#include <functional>
#include <optional>

#include "app/shell/ShellContracts.h"
#include "ui/tour/FirstRunTourController.h"

class LiveFirstRunTour : public FirstRunTour {
 public:
  // iconFrame: the tray icon on screen, none when it cannot be placed.
  LiveFirstRunTour(std::function<std::optional<QRectF>()> iconFrame, TourMenuBarPresenting* presenter);
  ~LiveFirstRunTour() override;

  bool isActive() const override { return !controller_.phase().isInactive(); }
  void start(FirstRunTourMode mode, std::function<void()> onFinish) override;
  void skip() override { controller_.skip(); }
  FirstRunTourController& controller() { return controller_; }

 private:
  FirstRunTourController controller_;
};
