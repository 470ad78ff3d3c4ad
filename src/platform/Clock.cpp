/*
 * Keeps one process-wide clock in a slot, made on first use as the live one; setShared(nullptr)
 * brings that back.
 */
#include "platform/Clock.h"

#include "platform/linux/LiveClock.h"

namespace {
std::shared_ptr<Clock>& sharedSlot() {
  static std::shared_ptr<Clock> slot;
  return slot;
}
}  // namespace

Clock& Clock::shared() {
  auto& slot = sharedSlot();
  if (!slot) slot = std::make_shared<LiveClock>();
  return *slot;
}

void Clock::setShared(std::shared_ptr<Clock> clock) { sharedSlot() = std::move(clock); }
