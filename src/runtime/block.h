// A block's signature as the host calls it: its name, the names of its inputs
// in call order, and its C++ entry function. The entry function's parameter
// types give each input's kind (a double is a real scalar, a DynArray a column
// of its element type, any other type a record described by RecordDesc), its
// return type is the output, and a trailing Host& says that the block draws
// from the host's random generator.
//
// One row per block, beside the block:
//
//   HFW_BLOCK(hfwTimingPick, "SyncSymbolIn", "FrameStartSample", "varShapping")
//
// drives the block's MEX adapter, the test tables of accepted arguments and
// the native fuzzer; the build finds the rows by scanning the headers (see
// cmake/HfwBlocks.cmake).
#pragma once

#include <array>
#include <cstddef>
#include <tuple>
#include <type_traits>

#include "runtime/dyn_array.h"
#include "runtime/host.h"
#include "runtime/record.h"

namespace hfw {

// An input a host passes as a record of named values, read by name (any
// subset of the names its block knows): the type's header sets this true.
template <class T>
inline constexpr bool kIsNamedValues = false;

template <class T>
inline constexpr bool kIsRecord = !std::is_same_v<T, double> && !std::is_same_v<T, DynArray<double>> &&
                                  !std::is_same_v<T, DynArray<cdouble>> && !kIsNamedValues<T>;

// The import rule of an input argument of type T: signals are columns, the
// rest 1-by-1 (records are checked field by field from their descriptions).
template <class T>
constexpr ShapeRule inputShape() {
  if constexpr (std::is_same_v<T, DynArray<double>> || std::is_same_v<T, DynArray<cdouble>>)
    return ShapeRule::column();
  else
    return ShapeRule::scalar();
}

// The first K parameter types, as owned values.
template <class Seq, class... A>
struct InputTuple;
template <std::size_t... I, class... A>
struct InputTuple<std::index_sequence<I...>, A...> {
  using type = std::tuple<std::remove_cvref_t<std::tuple_element_t<I, std::tuple<A...>>>...>;
};

template <class Fn>
struct Block;

template <class Out, class... A>
struct Block<Out (*)(A...)> {
  using Output = Out;
  using Fn = Out (*)(A...);
  static constexpr std::size_t kParams = sizeof...(A);
  static constexpr bool kUsesHost =
      kParams > 0 && std::is_same_v<std::tuple_element_t<(kParams > 0 ? kParams - 1 : 0), std::tuple<A..., void>>, Host&>;
  static constexpr int kNumInputs = static_cast<int>(kParams) - (kUsesHost ? 1 : 0);
  // The inputs as owned values, in call order.
  using Inputs = typename InputTuple<std::make_index_sequence<kNumInputs>, A...>::type;

  const char* name;
  std::array<const char*, kNumInputs> inputs{};
  Fn fn;

  template <std::size_t N>
  constexpr Block(const char* blockName, const char* const (&names)[N], Fn entry) : name(blockName), fn(entry) {
    static_assert(N == static_cast<std::size_t>(kNumInputs), "one name per input of the entry function");
    for (std::size_t i = 0; i < N; ++i) inputs[i] = names[i];
  }

  // Runs the block on imported inputs; `host` is passed on when it draws.
  Out run(const Inputs& in, Host& host) const {
    return std::apply(
        [&](const auto&... a) {
          if constexpr (kUsesHost)
            return fn(a..., host);
          else
            return fn(a...);
        },
        in);
  }
};

template <class Out, class... A, std::size_t N>
Block(const char*, const char* const (&)[N], Out (*)(A...)) -> Block<Out (*)(A...)>;

}  // namespace hfw

// The same for an entry function with overloads: FN_TYPE names the one the
// host calls (for example the one taking a narrow record).
#define HFW_BLOCK_TYPED(NAME, FN_TYPE, ...)                                     \
  namespace blocks {                                                          \
  inline constexpr ::hfw::Block<FN_TYPE> NAME{#NAME, {__VA_ARGS__}, &::hfw::NAME}; \
  }

// Declares hfw::blocks::NAME, the signature of the block whose entry function
// is hfw::NAME. Use inside namespace hfw, after the entry function.
#define HFW_BLOCK(NAME, ...)                                              \
  namespace blocks {                                                      \
  inline constexpr ::hfw::Block NAME{#NAME, {__VA_ARGS__}, &::hfw::NAME}; \
  }
