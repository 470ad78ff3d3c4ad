#pragma once
// Alerts as QMessageBox dialogs: the first button is the default, Escape
// dismisses.
#include "platform/Alerts.h"

class WidgetAlerts : public Alerts {
 public:
  int runModal(const AlertRequest& alert) override;
};
