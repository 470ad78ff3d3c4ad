#pragma once
// Records every chooser shown; the test answers the open one by hand.
#include "platform/FolderChooser.h"

#include <QList>

class FakeFolderChooser : public FolderChooser {
 public:
  QList<FolderChooserRequest> shown;
  int closedByCaller = 0;

  std::function<void()> chooseFolder(const FolderChooserRequest& request, Done done) override {
    shown << request;
    pending_ = std::make_shared<Done>(std::move(done));
    auto pending = pending_;
    return [this, pending] {
      if (*pending) ++closedByCaller;
      *pending = nullptr;
    };
  }

  bool isOpen() const { return pending_ && *pending_; }
  // Answers the open chooser: a folder, or none for a cancel.
  void answer(std::optional<QString> folder) {
    if (!isOpen()) return;
    Done done = std::exchange(*pending_, nullptr);
    done(std::move(folder));
  }

 private:
  std::shared_ptr<Done> pending_;
};
