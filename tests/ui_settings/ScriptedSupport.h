/*
 * Each send logs its request, queues an unfinished future and hands the caller a copy of it. The
 * test finishes the futures oldest first, so replies follow the order of sending.
 */
#pragma once
#include "ui/settings/SupportMessage.h"

#include <QList>
#include <optional>

// The account service as the Support page meets it; replies wait until the test answers them.
struct ScriptedSupport : KelvoSupportServing {
  std::optional<QString> user = QStringLiteral("user-1");
  std::optional<QString> email = QStringLiteral("ada@example.com");
  QList<KelvoSupportMessageWireRequest> requests;
  QList<AccountFuture<SupportMessageWireResponse>> pending;

  std::optional<QString> currentUserID() const override { return user; }
  bool isAuthenticated() const override { return user.has_value(); }
  std::optional<QString> sessionEmail() const override { return email; }
  AccountFuture<SupportMessageWireResponse> sendSupportMessage(const KelvoSupportMessageWireRequest& r) override {
    requests << r;
    pending << AccountFuture<SupportMessageWireResponse>();
    return pending.last();
  }
  // Needs a send that is still unanswered: takeFirst() must not be called on an empty list.
  void answer(AccountResult<SupportMessageWireResponse> result) { pending.takeFirst().finish(std::move(result)); }
};
