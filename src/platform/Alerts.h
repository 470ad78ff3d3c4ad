#pragma once
// Modal alerts: a message, an informative text and buttons, run until the user
// answers. Live: WidgetAlerts (platform/linux/WidgetAlerts.h) on QMessageBox;
// fake: FakeAlerts (platform/fake/FakeAlerts.h), which records and answers.
#include <QString>
#include <QStringList>
#include <memory>

struct AlertRequest {
  enum class Style { informational, warning, critical };
  Style style = Style::informational;
  QString message;
  QString informativeText;
  // In order; the first is the default button.
  QStringList buttons;
};

class Alerts {
 public:
  virtual ~Alerts() = default;

  // Brings the program to the front, ignoring other applications, and runs
  // the alert modally. The index of the button chosen, or -1 when the alert
  // was dismissed without one.
  virtual int runModal(const AlertRequest& alert) = 0;

  // The live alerts, unless a test installed another.
  static Alerts& shared();
  static void setShared(std::shared_ptr<Alerts> alerts);
};
