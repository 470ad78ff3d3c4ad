#pragma once
// The fakes a PermissionsManager under test talks to: a manual clock, an
// in-memory defaults database, scripted browser installations, a fake
// workspace, a consent-check queue run by hand and the answer code per browser.
// Header-only: only the web tests, which link the permissions, include it.
#include "platform/Clock.h"
#include "platform/UserDefaults.h"
#include "platform/fake/FakeWorkspace.h"
#include "web/PermissionsManager.h"
#include "platform/fake/FakeBrowserInstallations.h"
#include "platform/fake/InMemoryUserDefaults.h"
#include "platform/fake/ManualClock.h"

#include <QHash>
#include <memory>

struct PermissionsFakes {
  ManualClock clock;
  InMemoryUserDefaults defaults;
  FakeBrowserInstallations installations;
  FakeWorkspace workspace;
  std::shared_ptr<ManualConsentCheckQueue> queue = std::make_shared<ManualConsentCheckQueue>();
  QHash<QString, qint32> codes;

  // The collaborators over these fakes; `determine` answers from `codes` and
  // tells `onCheck` which browser was checked and whether it may prompt.
  PermissionsManager::Collaborators collaborators(std::function<void(const QString&, bool)> onCheck) {
    PermissionsManager::Collaborators c;
    c.installations = &installations;
    c.defaults = &defaults;
    c.clock = &clock;
    c.workspace = &workspace;
    c.consentQueue = queue;
    c.determine = [this, onCheck = std::move(onCheck)](const QString& id, bool prompt) {
      if (onCheck) onCheck(id, prompt);
      return codes.value(id, 0);
    };
    return c;
  }
};
