// A block's MEX adapter driven by its signature row (runtime/block.h): the
// inputs are imported in call order, each by the kind its C++ type gives and
// named as the row names it, then the block runs and its output is exported.
//
//   HFW_MEX_BLOCK(hfwTimingPick)
//
// defines mexFunction and the properties record of the deliverable; the
// adapter file adds the C entry function under the block's own name.
#pragma once

#include <tuple>
#include <type_traits>
#include <utility>

#include "gateway/gateway.h"
#include "gateway/marshal.h"
#include "runtime/block.h"

namespace hfw::gw {

template <class T>
T importInput(const mxArray* a, const char* function, const char* argument) {
  if constexpr (std::is_same_v<T, double>)
    return importScalar(a, Origin{function, argument});
  else if constexpr (std::is_same_v<T, DynArray<double>>)
    return importReal(a, inputShape<T>(), Origin{function, argument});
  else if constexpr (std::is_same_v<T, DynArray<cdouble>>)
    return importComplex(a, inputShape<T>(), Origin{function, argument});
  else
    return importRecord<T>(a, function, argument);
}

// How an input of type T is imported; an adapter specialises it for a record
// with import rules of its own (before HFW_MEX_BLOCK).
template <class T>
struct Importer {
  static T run(const mxArray* a, const char* function, const char* argument) {
    return importInput<T>(a, function, argument);
  }
};

// The block's result, which the call is done with: a record's arrays are
// handed over (or freed) one by one as they are exported.
template <class T>
mxArray* exportOutput(T&& value) {
  using U = std::remove_cvref_t<T>;
  if constexpr (kIsRecord<U>)
    return exportRecord(std::forward<T>(value));
  else
    return exportArray(value);
}

template <class B>
mxArray* callBlock(const B& block, const mxArray* const prhs[], Host& host) {
  using In = typename B::Inputs;
  // A braced list runs the imports left to right: the first bad argument is
  // the one reported.
  const In in = [&]<std::size_t... I>(std::index_sequence<I...>) {
    return In{Importer<std::tuple_element_t<I, In>>::run(prhs[I], block.name, block.inputs[I])...};
  }(std::make_index_sequence<B::kNumInputs>{});
  return exportOutput(block.run(in, host));
}

}  // namespace hfw::gw

#define HFW_MEX_BLOCK(NAME)                                                      \
  HFW_MEX_DELIVERABLE(NAME, ::hfw::blocks::NAME.kNumInputs)                      \
  static mxArray* NAME##_api(const mxArray* const prhs[], ::hfw::Host& host) {    \
    return ::hfw::gw::callBlock(::hfw::blocks::NAME, prhs, host);                \
  }
