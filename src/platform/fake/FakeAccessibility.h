#pragma once
// The accessibility fake. Trust is a flag; every message is recorded with the
// messaging timeout it was sent with and answers success unless scripted.
// When linked to a FakeWorkspace, a message that succeeds changes that
// workspace (hidden, front) and the answers read from it.
#include "platform/Accessibility.h"

#include <QHash>
#include <QList>

class FakeWorkspace;

class FakeAccessibility : public Accessibility {
 public:
  explicit FakeAccessibility(FakeWorkspace* workspace = nullptr) : workspace_(workspace) {}

  struct Script {
    std::optional<AXError> hide, unhide, frontmost, raise;
  };
  struct Call {
    qint32 processIdentifier = 0;
    QString message;  // "AXHidden", "AXFrontmost" (with value) or "raise"
    bool value = false;
    double timeout = 0;  // 0: none set
    bool operator==(const Call&) const = default;
  };

  bool trusted = true;
  int trustChecks = 0;
  // The front process when no workspace is linked.
  std::optional<qint32> frontmostPID;
  QHash<qint32, Script> scripts;
  QList<Call> calls;
  int count(const QString& message, std::optional<qint32> pid = std::nullopt) const;

  bool isProcessTrusted() override {
    ++trustChecks;
    return trusted;
  }
  std::optional<qint32> frontmostProcessIdentifier() override;
  std::unique_ptr<AccessibilityApplication> application(qint32 processIdentifier) override;

 private:
  friend class FakeAccessibilityApplication;
  FakeWorkspace* workspace_;
};
