#include "platform/fake/FakeAccessibility.h"

#include "platform/fake/FakeWorkspace.h"

class FakeAccessibilityApplication : public AccessibilityApplication {
 public:
  FakeAccessibilityApplication(FakeAccessibility& owner, qint32 pid) : owner_(owner), pid_(pid) {}

  qint32 processIdentifier() const override { return pid_; }
  void setMessagingTimeout(double seconds) override { timeout_ = seconds; }

  AXError setBool(const QString& attribute, bool value) override {
    owner_.calls.append({pid_, attribute, value, timeout_});
    const auto script = owner_.scripts.value(pid_);
    FakeWorkspace* ws = owner_.workspace_;
    if (attribute == AXAttribute::hidden) {
      const AXError e = (value ? script.hide : script.unhide).value_or(AXError::success);
      if (e == AXError::success && ws) ws->setHidden(pid_, value);
      return e;
    }
    if (attribute == AXAttribute::frontmost) {
      const AXError e = script.frontmost.value_or(AXError::success);
      if (e == AXError::success && value) {
        if (ws && ws->application(pid_)) {
          ws->application(pid_)->isHidden = false;
          ws->frontmostProcessIdentifier = pid_;
        } else if (!ws) {
          owner_.frontmostPID = pid_;
        }
      }
      return e;
    }
    return AXError::attributeUnsupported;
  }

  AXBoolResult copyBool(const QString& attribute) override {
    FakeWorkspace* ws = owner_.workspace_;
    const RunningApplication* app = ws ? ws->application(pid_) : nullptr;
    if (attribute == AXAttribute::hidden) {
      if (!app) return {AXError::invalidUIElement, false};
      return {AXError::success, app->isHidden};
    }
    if (attribute == AXAttribute::frontmost) return {AXError::success, owner_.frontmostProcessIdentifier() == pid_};
    return {AXError::attributeUnsupported, false};
  }

  AXError raiseMainWindow() override {
    owner_.calls.append({pid_, QStringLiteral("raise"), true, timeout_});
    return owner_.scripts.value(pid_).raise.value_or(AXError::success);
  }

 private:
  FakeAccessibility& owner_;
  qint32 pid_;
  double timeout_ = 0;
};

int FakeAccessibility::count(const QString& message, std::optional<qint32> pid) const {
  int n = 0;
  for (const auto& c : calls)
    if (c.message == message && (!pid || c.processIdentifier == *pid)) ++n;
  return n;
}

std::optional<qint32> FakeAccessibility::frontmostProcessIdentifier() {
  if (workspace_) return workspace_->frontmostProcessIdentifier;
  return frontmostPID;
}

std::unique_ptr<AccessibilityApplication> FakeAccessibility::application(qint32 processIdentifier) {
  return std::make_unique<FakeAccessibilityApplication>(*this, processIdentifier);
}
