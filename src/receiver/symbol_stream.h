// The received frame on the symbol grid, with what the receiver believes was
// sent: y(n) the matched filter's output at symbol n of the stream, s(n) the
// mean of the symbol sent (known for preamble and probes, estimated for data),
// v(n) its variance about that mean. Symbols outside the stream read zero.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "runtime/dyn_array.h"

namespace hfw::receiver {

class SymbolStream {
 public:
  static constexpr int64_t kMargin = 512;  // zero symbols kept either side of the stream

  // A stream of nSym symbols. The working arrays are kept by the thread
  // between calls: a sweep then reuses memory that is already mapped instead
  // of faulting in fresh pages.
  explicit SymbolStream(int64_t nSym) {
    bind();
    const auto span = static_cast<std::size_t>(nSym + 2 * kMargin);
    y_->assign(span, cdouble(0));
    s_->assign(span, cdouble(0));
    v_->assign(span, 0.0);
  }
  // A stream as save() left it, in the same working arrays.
  SymbolStream(const std::vector<cdouble>& y, const std::vector<cdouble>& s, const std::vector<double>& v) {
    bind();
    y_->assign(y.begin(), y.end());
    s_->assign(s.begin(), s.end());
    v_->assign(v.begin(), v.end());
  }
  void save(std::vector<cdouble>& y, std::vector<cdouble>& s, std::vector<double>& v) const {
    y = *y_;
    s = *s_;
    v = *v_;
  }
  SymbolStream(const SymbolStream&) = delete;
  SymbolStream& operator=(const SymbolStream&) = delete;

  cdouble& y(int64_t n) { return (*y_)[static_cast<std::size_t>(n + kMargin)]; }
  cdouble& s(int64_t n) { return (*s_)[static_cast<std::size_t>(n + kMargin)]; }
  double& v(int64_t n) { return (*v_)[static_cast<std::size_t>(n + kMargin)]; }

 private:
  void bind() {
    static thread_local std::vector<cdouble> ys, ss;
    static thread_local std::vector<double> vs;
    y_ = &ys;
    s_ = &ss;
    v_ = &vs;
  }
  std::vector<cdouble>* y_;
  std::vector<cdouble>* s_;
  std::vector<double>* v_;
};

}  // namespace hfw::receiver
