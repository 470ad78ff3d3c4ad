#pragma once
// Control of other applications' windows in the manner of an accessibility
// interface: whether we may, which process is in front, and per application
// the hidden and frontmost attributes and raising its main window. Every
// message waits at most the element's messaging timeout.
//
// Live on X11 with an EWMH window manager (platform/linux/x11/X11Accessibility.h);
// on Wayland or without a window manager the process is not trusted.
// FakeAccessibility (platform/fake/FakeAccessibility.h) is the fake.
#include <QString>
#include <memory>
#include <optional>

// Result codes, with the platform's values.
enum class AXError : int {
  success = 0,
  failure = -25200,
  illegalArgument = -25201,
  invalidUIElement = -25202,
  cannotComplete = -25204,  // includes an expired messaging timeout
  attributeUnsupported = -25205,
  actionUnsupported = -25206,
  notImplemented = -25208,
  apiDisabled = -25211,
  noValue = -25212,
};

namespace AXAttribute {
inline const QString hidden = QStringLiteral("AXHidden");
inline const QString frontmost = QStringLiteral("AXFrontmost");
}  // namespace AXAttribute

struct AXBoolResult {
  AXError error = AXError::failure;
  bool value = false;
};

// One application, addressed by process id.
class AccessibilityApplication {
 public:
  virtual ~AccessibilityApplication() = default;
  virtual qint32 processIdentifier() const = 0;
  // Seconds each following message may wait; 0 restores the default.
  virtual void setMessagingTimeout(double seconds) = 0;
  virtual AXError setBool(const QString& attribute, bool value) = 0;
  virtual AXBoolResult copyBool(const QString& attribute) = 0;
  // Brings the application's main window to the top of its layer.
  virtual AXError raiseMainWindow() = 0;
};

class Accessibility {
 public:
  virtual ~Accessibility() = default;
  virtual bool isProcessTrusted() = 0;
  virtual std::optional<qint32> frontmostProcessIdentifier() = 0;
  virtual std::unique_ptr<AccessibilityApplication> application(qint32 processIdentifier) = 0;

  static Accessibility& shared();
  static void setShared(std::shared_ptr<Accessibility> accessibility);
};
