#pragma once
// One what's-new edition and its slides, the launch outcome, the state that
// must be clear before the window may appear, and the small texts and numbers
// the shell and the slides share.
#include <QList>
#include <QString>
#include <optional>

namespace KelvoWhatsNew {

enum class Visual { pickAppsToBlock, rebuiltPresets, websitesOnly };

struct Item {
  Visual visual = Visual::pickAppsToBlock;
  QString title;
  QString detail;
  friend bool operator==(const Item&, const Item&) = default;
};

struct Edition {
  QString id;
  QList<Item> items;
  friend bool operator==(const Edition&, const Edition&) = default;
};

enum class LaunchDecision { pending, recordedSilently, upToDate };

// Filled by the shell each time it asks. The window may appear only when the
// first two and isAppActive, isMainWindowVisible are true and the rest false.
struct PresentationContext {
  bool hasFinishedLaunchSequence = false;
  bool hasCompletedSessionBootstrap = false;
  bool isFocusSessionActive = false;
  bool isAppActive = false;
  bool isMainWindowVisible = false;
  bool isOnboardingPending = false;
  bool isAuthenticationPresented = false;
  bool isModalPresented = false;
  bool isTourActive = false;

  bool isClear() const {
    return hasFinishedLaunchSequence && hasCompletedSessionBootstrap && !isFocusSessionActive && isAppActive &&
           isMainWindowVisible && !isOnboardingPending && !isAuthenticationPresented && !isModalPresented &&
           !isTourActive;
  }
  friend bool operator==(const PresentationContext&, const PresentationContext&) = default;
};

// The build number a build text holds: spaces and tabs trimmed, then a
// signed 64-bit decimal and nothing else; 0 for anything else.
qint64 buildNumber(const std::optional<QString>& text);

// "Slide 2 of 3. Title. Detail": what a screen reader hears for a slide.
QString slideLabel(int index, int count, const Item& item);

// The edition this build shows.
const Edition& currentEdition();

}  // namespace KelvoWhatsNew
