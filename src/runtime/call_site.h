// The call-site stack: where in the block's own call chain a failure happened.
//
// Every call from block code into one of its own helpers (int2bin, reshape, mod,
// colon, ...) is bracketed by a CallScope, so that a check failing deep inside a
// helper can say which step of which block reached it. The stack is a plain
// fixed-capacity array per thread; deeper nesting than its capacity is counted
// but not recorded. Unwinding pops it through CallScope's destructor, so a
// failed call leaves the count exactly where it found it.
#pragma once

#include <cstdint>
#include <string>

namespace hfw {

struct CallSite {
  int32_t line;
  const char* function;  // the block-level function name (int2bin, hfwSender, ...)
  const char* file;
};

class CallSiteStack {
 public:
  static constexpr int32_t kCapacity = 64;

  void push(const CallSite* site) noexcept {
    if (count_ < kCapacity) sites_[count_] = site;
    ++count_;
  }
  void pop() noexcept {
    if (count_ > 0) --count_;
  }
  int32_t count() const noexcept { return count_; }
  // Innermost recorded site, or nullptr.
  const CallSite* top() const noexcept;
  // "hfwSender > convcoder_puncturing > reshape" for messages.
  std::string describe() const;

  static CallSiteStack& current() noexcept;

 private:
  const CallSite* sites_[kCapacity] = {};
  int32_t count_ = 0;
};

class CallScope {
 public:
  explicit CallScope(const CallSite& site) noexcept { CallSiteStack::current().push(&site); }
  ~CallScope() { CallSiteStack::current().pop(); }
  CallScope(const CallScope&) = delete;
  CallScope& operator=(const CallScope&) = delete;
};

}  // namespace hfw

#define HFW_CALL_CONCAT2(a, b) a##b
#define HFW_CALL_CONCAT(a, b) HFW_CALL_CONCAT2(a, b)
// Pushes a static call site named `fname` for the rest of the enclosing scope.
#define HFW_CALL(fname)                                                                 \
  static const ::hfw::CallSite HFW_CALL_CONCAT(hfwSite_, __LINE__){__LINE__, fname,     \
                                                                   __FILE__};           \
  ::hfw::CallScope HFW_CALL_CONCAT(hfwScope_, __LINE__)(HFW_CALL_CONCAT(hfwSite_, __LINE__))
