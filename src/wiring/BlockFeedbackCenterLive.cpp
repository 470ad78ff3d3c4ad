// The program's block feedback: its context is the running session, its
// presentation the on-screen toast.
#include "enforcement/BlockFeedback.h"
#include "enforcement/BlockFeedbackHUD.h"
#include "platform/Clock.h"
#include "session/FocusSessionManager.h"
#include "web/PermissionsManager.h"

BlockFeedbackCenter& BlockFeedbackCenter::shared() {
  static BlockFeedbackCenter center(
      [] { return Clock::shared().uptime(); },
      []() -> std::optional<BlockFeedbackContext> {
        const FocusSessionManager& session = FocusSessionManager::shared();
        if (session.currentState() != FocusSessionManager::State::active) return std::nullopt;
        BlockFeedbackContext context;
        if (session.totalDurationSeconds() >= 1) context.remainingSeconds = session.remainingTimeSeconds();
        context.refusedBrowsers = session.automationRefusals();
        for (auto it = context.refusedBrowsers.cbegin(); it != context.refusedBrowsers.cend(); ++it)
          if (const auto browser = PermissionsManager::supportedAutomationBrowser(it.key()))
            context.refusedBrowserNames.insert(it.key(), browser->displayName);
        return context;
      },
      [](const BlockFeedbackPresentation& presentation) { BlockFeedbackHUDController::shared().show(presentation); });
  return center;
}
