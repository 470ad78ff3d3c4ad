#pragma once
// The onboarding flow's reach into the running system: Accessibility and the
// browsers through the permissions manager, the analytics consent, the login
// item, Reduce Motion; and the published changes it follows.
#include "ui/onboarding/KelvoOnboardingFlowView.h"

namespace OnboardingSystemLive {
KelvoOnboardingSystem make();
// Re-renders the flow when the browser state is published, and asks again
// when the program comes back to the front.
void follow(KelvoOnboardingFlowView& flow);
}  // namespace OnboardingSystemLive
