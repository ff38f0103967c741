// The sweep's thread pool: units run on worker threads, one NativeHost each.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "chain/link.h"
#include "chain/sweep.h"
#include "runtime/native_host.h"

namespace hfw::chain {

// Workers draw positions in `units` from one shared counter, so a thread with short links simply
// takes more of them. Results are written without a lock, which requires that no unit number
// occurs twice in `units`. mu guards `running` and `failure`.
void runUnits(const SweepPlan& plan, const std::vector<int64_t>& units, int threads, std::vector<UnitResult>& results,
              const std::function<void(int64_t)>& tick) {
  if (static_cast<int64_t>(results.size()) != plan.units())
    throw std::invalid_argument("runUnits: results must hold one element per unit");
  // Three units on eight threads start three workers; an empty list still starts one, which finds
  // nothing and ends.
  threads = std::max(1, std::min<int>(threads, static_cast<int>(std::max<std::size_t>(1, units.size()))));

  std::atomic<std::size_t> next{0};
  std::atomic<int64_t> done{0};
  std::atomic<bool> stop{false};
  std::exception_ptr failure;
  std::mutex mu;
  std::condition_variable cv;
  int running = threads;

  auto worker = [&] {
    NativeHost host;
    try {
      for (;;) {
        // The flag is read between units only, so links already under way on other threads finish
        // after a failure.
        if (stop.load()) break;
        // fetch_add gives each position to one worker; the counter may pass the end, by at most
        // one per thread.
        const std::size_t i = next.fetch_add(1);
        if (i >= units.size()) break;
        const int64_t u = units[i];
        const auto t0 = std::chrono::steady_clock::now();
        const LinkResult r = runLink(unitConfig(plan, u), host);
        UnitResult& out = results[static_cast<std::size_t>(u)];
        out.bits = r.stages[LinkResult::kCodedBits].compared;
        out.errors = r.stages[LinkResult::kCodedBits].errors;
        // The equalising receivers place the frame themselves: a miss is a
        // frame they could not place.
        out.frameMisses = (equalises(r.receiver) ? !r.locked : r.frameMiss) ? 1 : 0;
        out.samples = r.samples;
        out.decodedBits = r.stages[LinkResult::kDataBits].compared;
        out.decodedErrors = r.stages[LinkResult::kDataBits].errors;
        out.decodedEvents = r.decodedEvents;
        out.blocks = r.blocks;
        out.blockErrors = r.blockErrors;
        out.symbols = r.symbols;
        out.ran = true;
        out.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        done.fetch_add(1);
      }
    } catch (...) {
      // An exception leaving a thread's function would end the process, so it is kept for the
      // calling thread. Later failures are dropped.
      std::lock_guard<std::mutex> lock(mu);
      if (!failure) failure = std::current_exception();
      stop = true;
    }
    std::lock_guard<std::mutex> lock(mu);
    --running;
    cv.notify_all();
  };

  std::vector<std::thread> pool;
  pool.reserve(static_cast<std::size_t>(threads));
  for (int t = 0; t < threads; ++t) pool.emplace_back(worker);
  {
    std::unique_lock<std::mutex> lock(mu);
    while (running > 0) {
      // The timeout paces tick; a worker that ends wakes the wait early, and a spurious wakeup
      // only costs an extra tick.
      cv.wait_for(lock, std::chrono::milliseconds(200));
      if (tick) {
        // Without the unlock, a slow tick would hold up workers that need mu to end.
        lock.unlock();
        tick(done.load());
        lock.lock();
      }
    }
  }
  // The workers refer to this function's locals, so all must have ended before the rethrow leaves
  // it.
  for (auto& th : pool) th.join();
  if (failure) std::rethrow_exception(failure);
}


}  // namespace hfw::chain
