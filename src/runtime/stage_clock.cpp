/*
 * Keeps a flag and a table of stage times for each thread, so timing needs no lock and threads do
 * not mix their figures.
 */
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

void add(const char* name, double seconds) {
  if (!on) return;
  // The pointer test is a shortcut; strcmp merges equal names stored at different addresses.
  for (StageTime& s : table)
    if (s.name == name || std::strcmp(s.name, name) == 0) {
      s.seconds += seconds;
      ++s.calls;
      return;
    }
  table.push_back(StageTime{name, seconds, 1});
}

// A null name marks a stopped or untimed scope, so the destructor adds nothing after an early
// stop.
void Scope::stop() {
  if (!name_) return;
  add(name_, threadSeconds() - t0_);
  name_ = nullptr;
}

}  // namespace hfw::stageclock
