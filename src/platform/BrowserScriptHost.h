#pragma once
// Browser scripting: AppleScript sources run against browsers, the running
// browser processes, and the per-process scripting bridge with its dynamic
// object model (property access by name). Everything here except the process
// listing for planning is called off the main thread, one call at a time, from
// the browser script executor.
//
// Linux has no Apple Events host: the live host refuses every script (an error
// with `kScriptingUnavailableMessage` and no error number, so it never reads as
// a refused permission) and offers no scripting-bridge connection. Chromium-family
// browsers are driven through the program's extension instead
// (`extensionTabs()`), and their consent is the extension being connected
// (LiveBrowserScriptHost, platform/linux/). The fake is FakeBrowserScriptHost
// (platform/fake/).
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <memory>
#include <optional>
#include <vector>

// What one compile-and-run of an AppleScript source gave back.
struct AppleScriptRun {
  // False when no script object could be made from the source.
  bool created = true;
  // The error-information dictionary (keys as `AppleScriptErrorKeys`) when the run failed.
  std::optional<QVariantMap> errorInfo;
  // True when the run produced a result value at all.
  bool hasResult = false;
  // The result's text form; absent when the value has none (a list, for example).
  std::optional<QString> resultText;
};

namespace AppleScriptErrorKeys {
inline constexpr const char* kNumber = "NSAppleScriptErrorNumber";
inline constexpr const char* kMessage = "NSAppleScriptErrorMessage";
inline constexpr const char* kBriefMessage = "NSAppleScriptErrorBriefMessage";
inline constexpr const char* kAppName = "NSAppleScriptErrorAppName";
}  // namespace AppleScriptErrorKeys

// The message of the live Linux host's refusal: browsers cannot be scripted
// here (no Apple Events host; a browser extension would be needed).
inline constexpr const char* kScriptingUnavailableMessage = "Browser scripting is not available on this system";

// One running application as the process list reports it.
struct BrowserProcessInfo {
  qint32 processID = 0;
  QString bundleID;     // empty when the process has none
  bool isTerminated = false;
  bool isRegular = false;  // an ordinary application with a Dock (taskbar) presence
};

// Told of every Apple Event of a scripting-bridge application that failed.
class ScriptingEventFailureHandler {
 public:
  virtual ~ScriptingEventFailureHandler() = default;
  virtual void eventDidFail(int code, const QString& description) = 0;
};

class ScriptingElementArray;
class BrowserExtensionTabs;

// A scripting object addressed through the bridge. Reads return nothing
// (invalid QVariant, nullptr) when the value is absent, of another kind, or the
// event failed; failures also reach the application's failure handler.
class ScriptingObject {
 public:
  virtual ~ScriptingObject() = default;
  // Whether the object answers to a property name or a setter ("setURL:").
  virtual bool respondsTo(const QString& selector) const = 0;
  // A plain value: a number, a text, or a list of plain values.
  virtual QVariant value(const QString& key) = 0;
  virtual std::shared_ptr<ScriptingObject> object(const QString& key) = 0;
  virtual std::shared_ptr<ScriptingElementArray> elements(const QString& key) = 0;
  virtual void setValue(const QString& key, const QVariant& value) = 0;
};

class ScriptingElementArray {
 public:
  virtual ~ScriptingElementArray() = default;
  virtual int count() = 0;
  // nullptr when the element is not an object.
  virtual std::shared_ptr<ScriptingObject> at(int index) = 0;
  // A reference to the element with this identifier (a QString or a qint64 specifier).
  virtual std::shared_ptr<ScriptingObject> objectWithID(const QVariant& identifier) = 0;
  // One property of every element at once: a QVariantList, or invalid.
  virtual QVariant valuesOf(const QString& key) = 0;
};

// The bridge's application object for one process.
class ScriptingApplication : public ScriptingObject {
 public:
  // Not owned; must outlive every call made through this application.
  virtual void setFailureHandler(ScriptingEventFailureHandler* handler) = 0;
  // Reply timeout in ticks (sixtieths of a second).
  virtual void setTimeoutTicks(int ticks) = 0;
};

class BrowserScriptHost {
 public:
  virtual ~BrowserScriptHost() = default;

  // Compiles and runs a source; blocks until the answer or the source's own timeout.
  virtual AppleScriptRun runAppleScript(const QString& source) = 0;

  // The running applications with this bundle identifier (main thread).
  virtual std::vector<BrowserProcessInfo> runningApplications(const QString& bundleID) = 0;
  // The running application with this process identifier, if any.
  virtual std::optional<BrowserProcessInfo> runningApplication(qint32 processID) = 0;
  // The process identifier of the frontmost application, if any (main thread).
  virtual std::optional<qint32> frontmostProcessID() = 0;

  // A scripting-bridge application object for one process; nullptr when none can be made.
  virtual std::shared_ptr<ScriptingApplication> scriptingApplication(qint32 processID) = 0;

  // Whether the user lets this program script the application with this bundle
  // identifier, as a status code (0 allowed, -1743 refused, -1744 not decided
  // yet, -600 not running, -1 no target could be made). With promptIfNeeded the
  // system may ask the user, and the call blocks until they answer. Any thread.
  virtual qint32 determinePermissionToAutomate(const QString& bundleID, bool promptIfNeeded) = 0;

  // Chromium-family browsers driven through the program's extension; none
  // where browsers are scripted (the default).
  virtual BrowserExtensionTabs* extensionTabs() { return nullptr; }

  // The live host, unless a test installed another.
  static BrowserScriptHost& shared();
  static void setShared(std::shared_ptr<BrowserScriptHost> host);
};
