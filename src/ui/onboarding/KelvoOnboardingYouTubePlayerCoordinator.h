#pragma once
// The intro video view's coordinator: everything the view decides, with the
// web view in QML only passing requests and page events through.
//
// The page reaches us in one way only. Its script posts { kelvoYouTube:
// { event, value } } to its own window; a relay script that we inject into
// the main frame alone, in a script world of its own that page scripts cannot
// reach, hears every such message (posted, not made up by a script) and
// writes it to the console with a random per-view key, together with the
// origin the message came from and whether the main frame itself sent it. Console lines without the key are ignored;
// the rest go through KelvoIntroWebRules::acceptMessage, so only "ready",
// "ended" and "error" from the main frame of the service's origin count.
#include "ui/onboarding/IntroWebRules.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <memory>

class TimerHandle;

class KelvoOnboardingYouTubePlayerCoordinator : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString videoID READ videoID WRITE setVideoID NOTIFY fieldsChanged)
  // Where playback starts; negative means the beginning.
  Q_PROPERTY(int startSeconds READ startSeconds WRITE setStartSeconds NOTIFY fieldsChanged)
  Q_PROPERTY(QUrl serviceOrigin READ serviceOrigin WRITE setServiceOrigin NOTIFY fieldsChanged)
  // The view's own off-the-record profile (a WebEngineProfile).
  Q_PROPERTY(QObject* profile READ profile WRITE setProfile NOTIFY profileChanged)
  Q_PROPERTY(QUrl watchURL READ watchURL NOTIFY fieldsChanged)
  Q_PROPERTY(bool didFallbackToWatchPage READ didFallbackToWatchPage NOTIFY didFallbackToWatchPageChanged)
  // The relay's source; the view injects it at document creation into the
  // main frame only, in the application script world.
  Q_PROPERTY(QString relayScriptSource READ relayScriptSource CONSTANT)

 public:
  explicit KelvoOnboardingYouTubePlayerCoordinator(QObject* parent = nullptr);
  ~KelvoOnboardingYouTubePlayerCoordinator() override;

  QString videoID() const { return videoID_; }
  void setVideoID(const QString& id);
  int startSeconds() const { return startSeconds_ ? *startSeconds_ : -1; }
  void setStartSeconds(int seconds);
  QUrl serviceOrigin() const { return service_.origin; }
  void setServiceOrigin(const QUrl& origin);
  QObject* profile() const { return profile_; }
  void setProfile(QObject* profile);
  QUrl watchURL() const;
  bool didFallbackToWatchPage() const { return didFallbackToWatchPage_; }
  QString relayScriptSource() const;
  // The start of every console line the relay writes.
  QString relayPrefix() const;

  // The player page for the current id and start, loaded once with baseURL.
  Q_INVOKABLE QString playerHTML() const;
  Q_INVOKABLE QUrl baseURL() const;
  // Called just before the view loads playerHTML(): its data: address may then load once.
  Q_INVOKABLE void ownPageLoadStarted();
  // A WebEngineNavigationRequest: accepted, rejected, or rejected and opened in the system browser.
  Q_INVOKABLE void handleNavigation(QObject* request);
  // A WebEngineNewWindowRequest: never opened here.
  Q_INVOKABLE void handleNewWindow(QObject* request);
  Q_INVOKABLE void handleConsoleMessage(const QString& message);
  // A finished load: 1.1 s later the page's text is wanted (pageTextWanted).
  Q_INVOKABLE void pageFinishedLoading();
  Q_INVOKABLE void pageTextRead(const QVariant& text);
  Q_INVOKABLE void fallbackToWatchPage();

  // Called with each profile a view hands over; tests install their fake origin here.
  static std::function<void(QObject* profile)>& profileHook();

 signals:
  void fieldsChanged();
  void profileChanged();
  void didFallbackToWatchPageChanged();
  // The video played to its end (delivered on a later turn).
  void ended();
  void pageTextWanted();
  void watchPageRequested(const QUrl& url);
  // A relayed message that was not acted on.
  void messageIgnored();

 private:
  void accept(const KelvoIntroWebRules::BridgeMessage& message);

  KelvoIntroVideoService service_ = KelvoIntroVideoService::live();
  QString videoID_;
  std::optional<int> startSeconds_;
  QPointer<QObject> profile_;
  // The profile's interceptor for the watch-page fallback's headers (owned by the profile).
  QPointer<QObject> headers_;
  QString key_;
  bool ownPageLoadPending_ = false;
  bool didFallbackToWatchPage_ = false;
  std::unique_ptr<TimerHandle> refusedEmbeddingCheck_;
};
