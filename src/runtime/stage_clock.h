// Where a thread's time goes, for benchmarks: a StageClock scope adds the CPU
// time of the calling thread spent inside it to the named stage of that
// thread's table, when the thread has switched timing on. Off (the default),
// a scope costs one test of a thread-local flag, so the blocks keep their
// scopes in every build. Scopes of different names may nest; the table then
// holds the inner time inside the outer one too, so benchmarks name stages
// that do not overlap.
#pragma once

#include <cstdint>
#include <vector>

namespace hfw::stageclock {

struct StageTime {
  const char* name;  // a string literal: stages are told apart by their text
  double seconds = 0;
  int64_t calls = 0;
};

// Switches timing on or off for the calling thread; switching on clears its table.
void enable(bool on);
bool enabled();

// The calling thread's table in the order stages were first met; clears it.
std::vector<StageTime> take();

// CPU time of the calling thread, seconds.
double threadSeconds();

// Adds `seconds` and one call to the named stage (when timing is on): for a
// stage whose time is not one stretch.
void add(const char* name, double seconds);

class Scope {
 public:
  explicit Scope(const char* name) : name_(enabled() ? name : nullptr) {
    if (name_) t0_ = threadSeconds();
  }
  ~Scope() { stop(); }
  // Ends the scope early (a stage that ends before its block returns).
  void stop();
  Scope(const Scope&) = delete;
  Scope& operator=(const Scope&) = delete;

 private:
  const char* name_;
  double t0_ = 0;
};

}  // namespace hfw::stageclock
