#pragma once
// Where the Schedule screen sends the user: the main window's navigation
// (Home at its top, Home at the saved presets, the permissions page of
// Settings), each with the window's tab animation.
class ScheduleNavigation {
 public:
  virtual ~ScheduleNavigation() = default;
  virtual void showFocus() = 0;
  virtual void showPresets() = 0;
  virtual void showAccessSettings() = 0;
};
