#include "runtime/call_site.h"

namespace hfw {

const CallSite* CallSiteStack::top() const noexcept {
  if (count_ <= 0) return nullptr;
  const int32_t i = (count_ <= kCapacity ? count_ : kCapacity) - 1;
  return sites_[i];
}

std::string CallSiteStack::describe() const {
  std::string s;
  const int32_t n = count_ <= kCapacity ? count_ : kCapacity;
  for (int32_t i = 0; i < n; ++i) {
    if (!s.empty()) s += " > ";
    s += sites_[i]->function;
  }
  return s;
}

CallSiteStack& CallSiteStack::current() noexcept {
  // One stack per thread: the native runner runs blocks on several threads.
  static thread_local CallSiteStack stack;
  return stack;
}

}  // namespace hfw
