#pragma once
// Records every alert and answers with a scripted button index.
#include "platform/Alerts.h"

#include <QList>

class FakeAlerts : public Alerts {
 public:
  QList<AlertRequest> shown;
  int answer = 0;

  int runModal(const AlertRequest& alert) override {
    shown << alert;
    return answer;
  }
};
