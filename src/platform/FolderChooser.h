#pragma once
// A chooser for one existing folder, shown on its own window (not attached to
// the window that asked). Live: WidgetFolderChooser
// (platform/linux/WidgetFolderChooser.h) on QFileDialog; fake: FakeFolderChooser
// (platform/fake/FakeFolderChooser.h), which records and answers by hand.
#include <QString>
#include <functional>
#include <memory>
#include <optional>

struct FolderChooserRequest {
  QString startDirectory;
  // Shown above the folders; the chooser's title where it has no message line.
  QString message;
};

class FolderChooser {
 public:
  using Done = std::function<void(std::optional<QString>)>;
  virtual ~FolderChooser() = default;

  // Shows the chooser and returns at once. `done` runs later on the main
  // thread, once, with the chosen folder (links resolved), or none when the
  // user cancelled. The returned function closes a chooser that is still open,
  // as a cancel would, without calling `done`.
  virtual std::function<void()> chooseFolder(const FolderChooserRequest& request, Done done) = 0;

  // The live chooser, unless a test installed another.
  static FolderChooser& shared();
  static void setShared(std::shared_ptr<FolderChooser> chooser);
};
