#pragma once
// Named notifications between subsystems. Posting is synchronous: every
// observer of the name has run when post() returns. Observers are RAII tokens:
// destroying the token removes the observer, also during a post.
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <vector>

// Every notification name, declared once.
namespace Notifications {
#define KELVO_NOTIFICATION(name) inline const QString name = QStringLiteral(#name)
KELVO_NOTIFICATION(sessionStateDidChange);
KELVO_NOTIFICATION(timerDidTick);
KELVO_NOTIFICATION(sessionStartDidFail);
KELVO_NOTIFICATION(blockedAppsDidChange);
KELVO_NOTIFICATION(blockedDomainsDidChange);
KELVO_NOTIFICATION(systemAppAccessDidChange);
KELVO_NOTIFICATION(focusHistoryDidChange);
KELVO_NOTIFICATION(focusEnforcementStatusDidChange);
KELVO_NOTIFICATION(installedAppsCatalogDidChange);
KELVO_NOTIFICATION(websiteBlockerProtectionDidChange);
KELVO_NOTIFICATION(browserExtensionsDidChange);
KELVO_NOTIFICATION(sessionsDidChange);
KELVO_NOTIFICATION(natureSoundsDidChange);
KELVO_NOTIFICATION(hotkeyBindingsDidChange);
KELVO_NOTIFICATION(hotkeyRegistrationStatusDidChange);
KELVO_NOTIFICATION(focusScheduleRulesDidChange);
KELVO_NOTIFICATION(focusScheduleRunStatusDidChange);
KELVO_NOTIFICATION(appOpenMainWindowRequested);
KELVO_NOTIFICATION(appOpenSessionsRequested);
KELVO_NOTIFICATION(appStartPresetRequested);
KELVO_NOTIFICATION(kelvoStatusMenuWillOpen);
KELVO_NOTIFICATION(kelvoStatusMenuDidClose);
KELVO_NOTIFICATION(kelvoTourScrollRequested);
KELVO_NOTIFICATION(kelvoAuthenticationRequested);
KELVO_NOTIFICATION(settingsSoundsPanelRequested);
#undef KELVO_NOTIFICATION
}  // namespace Notifications

struct Notification {
  QString name;
  QVariant object;
  QVariantMap userInfo;
};

class NotificationCenter;

// Keeps an observer registered while it lives. Move-only.
class ObserverToken {
 public:
  ObserverToken() = default;
  ObserverToken(ObserverToken&& other) noexcept;
  ObserverToken& operator=(ObserverToken&& other) noexcept;
  ObserverToken(const ObserverToken&) = delete;
  ObserverToken& operator=(const ObserverToken&) = delete;
  ~ObserverToken();
  void reset();
  bool isActive() const { return static_cast<bool>(entry_); }

 private:
  friend class NotificationCenter;
  struct Entry;
  explicit ObserverToken(std::shared_ptr<Entry> entry) : entry_(std::move(entry)) {}
  std::shared_ptr<Entry> entry_;
};

class NotificationCenter {
 public:
  using Handler = std::function<void(const Notification&)>;

  NotificationCenter();
  ~NotificationCenter();
  NotificationCenter(const NotificationCenter&) = delete;
  NotificationCenter& operator=(const NotificationCenter&) = delete;

  static NotificationCenter& defaultCenter();

  [[nodiscard]] ObserverToken addObserver(const QString& name, Handler handler);
  void post(const QString& name, const QVariant& object = {}, const QVariantMap& userInfo = {});

 private:
  struct State;
  std::shared_ptr<State> state_;
};
