#pragma once
// A result delivered later on the main thread, shared by every waiter: the
// account service's asynchronous operations answer one of these. Waiters added
// after the result arrived run at once.
#include <functional>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "account/AccountErrors.h"

using Done = std::monostate;

template <typename T>
class AccountResult {
 public:
  AccountResult(T value) : value_(std::move(value)) {}                   // NOLINT: implicit on purpose
  AccountResult(AccountError error) : error_(std::move(error)) {}        // NOLINT
  AccountResult(KelvoSupabaseError error) : error_(std::move(error)) {}  // NOLINT
  AccountResult(KelvoSupabaseError::Case error) : error_(error) {}       // NOLINT
  bool ok() const { return value_.has_value(); }
  const T& value() const { return *value_; }
  const AccountError& error() const { return error_; }

 private:
  std::optional<T> value_;
  AccountError error_;
};

template <typename T>
class AccountFuture {
 public:
  using Waiter = std::function<void(const AccountResult<T>&)>;

  AccountFuture() : state_(std::make_shared<State>()) {}
  static AccountFuture finished(AccountResult<T> result) {
    AccountFuture f;
    f.finish(std::move(result));
    return f;
  }

  bool isFinished() const { return state_->result.has_value(); }
  const AccountResult<T>& result() const { return *state_->result; }

  // Cancelling only marks the work; the work checks the mark where it may stop.
  void cancel() const { state_->cancelled = true; }
  bool isCancelled() const { return state_->cancelled; }

  void then(Waiter waiter) const {
    if (state_->result) {
      waiter(*state_->result);
      return;
    }
    state_->waiters.push_back(std::move(waiter));
  }

  // The first outcome wins; later ones are ignored.
  void finish(AccountResult<T> result) const {
    if (state_->result) return;
    state_->result.emplace(std::move(result));
    auto waiters = std::move(state_->waiters);
    state_->waiters.clear();
    for (auto& w : waiters) w(*state_->result);
  }

  friend bool operator==(const AccountFuture& a, const AccountFuture& b) { return a.state_ == b.state_; }

 private:
  struct State {
    std::optional<AccountResult<T>> result;
    std::vector<Waiter> waiters;
    bool cancelled = false;
  };
  std::shared_ptr<State> state_;
};
