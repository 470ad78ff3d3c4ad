#pragma once
// The Schedule tab as the main window loads it: owns the screen's view-model
// over the program's own engines and turns the screen's trips elsewhere into
// signals that the page hands to the window's navigation.
#include "schedule/screen/KelvoScheduleViewModel.h"
#include "schedule/screen/ScheduleNavigation.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <memory>

class KelvoScheduleScreenLink : public QObject, public ScheduleNavigation {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(KelvoScheduleViewModel* viewModel READ viewModel CONSTANT)

 public:
  explicit KelvoScheduleScreenLink(QObject* parent = nullptr);
  ~KelvoScheduleScreenLink() override;

  KelvoScheduleViewModel* viewModel() { return model_.get(); }

  void showFocus() override { emit focusRequested(); }
  void showPresets() override { emit presetsRequested(); }
  void showAccessSettings() override { emit accessSettingsRequested(); }

 signals:
  void focusRequested();
  void presetsRequested();
  void accessSettingsRequested();

 private:
  std::unique_ptr<KelvoScheduleViewModel> model_;
};
