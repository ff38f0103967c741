#include "runtime/stage_clock.h"

#include <cstring>
#include <ctime>

namespace hfw::stageclock {

namespace {
thread_local bool on = false;
thread_local std::vector<StageTime> table;
}  // namespace

void enable(bool o) {
  on = o;
  if (o) table.clear();
}

bool enabled() { return on; }

std::vector<StageTime> take() {
  std::vector<StageTime> t;
  t.swap(table);
  return t;
}

double threadSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + 1e-9 * static_cast<double>(ts.tv_nsec);
}

void Scope::stop() {
  if (!name_) return;
  const double dt = threadSeconds() - t0_;
  for (StageTime& s : table)
    if (s.name == name_ || std::strcmp(s.name, name_) == 0) {
      s.seconds += dt;
      ++s.calls;
      name_ = nullptr;
      return;
    }
  table.push_back(StageTime{name_, dt, 1});
  name_ = nullptr;
}

}  // namespace hfw::stageclock
