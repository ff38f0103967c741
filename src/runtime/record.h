// Record descriptions: one table per record, naming every field with its member,
// class, complexity and shape rule. The gateway drives import and export from
// these tables, so a record's layout is written down exactly once.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

#include "runtime/dyn_array.h"

namespace hfw {

// Shape rule of an imported array: the bound of each of the two dimensions
// (kUnbounded for no bound) and whether it may vary (a fixed dimension must
// equal its bound).
struct ShapeRule {
  static constexpr int64_t kUnbounded = -1;
  int64_t bound[2];
  bool varies[2];

  static constexpr ShapeRule scalar() { return {{1, 1}, {false, false}}; }
  static constexpr ShapeRule column(int64_t maxRows = kUnbounded) { return {{maxRows, 1}, {true, false}}; }
  static constexpr ShapeRule row(int64_t maxCols = kUnbounded) { return {{1, maxCols}, {false, true}}; }
  static constexpr ShapeRule matrix() { return {{kUnbounded, kUnbounded}, {true, true}}; }

  bool isScalar() const { return !varies[0] && !varies[1] && bound[0] == 1 && bound[1] == 1; }
};

// A member of record type R: a double scalar, a real or complex array, or a char row.
template <class R>
using Member = std::variant<double R::*, DynArray<double> R::*, DynArray<cdouble> R::*, std::string R::*>;

template <class R>
struct FieldDesc {
  const char* name;
  Member<R> member;
  ShapeRule shape;  // import rule; export uses the member's own extents
};

// Specialised next to each record: `static constexpr FieldDesc<R> fields[]`.
template <class R>
struct RecordDesc;

template <class R>
constexpr std::span<const FieldDesc<R>> fieldsOf() {
  return std::span<const FieldDesc<R>>(RecordDesc<R>::fields);
}

// A narrow record: the fields of a larger record (RecordDesc<R>::Full) that a
// block reads, under the same names. The host still passes the whole record
// and every field of it is checked as the whole record's description says;
// only the narrow record's fields are copied in.
template <class R>
concept NarrowRecord = requires { typename RecordDesc<R>::Full; };

// The record the host passes for R: R itself, or the whole one R narrows.
template <class R>
struct WholeRecord {
  using type = R;
};
template <NarrowRecord R>
struct WholeRecord<R> {
  using type = typename RecordDesc<R>::Full;
};

// Every field of the narrow record R with its namesake in the whole record,
// handed to assign(narrowMember, wholeMember) when their types agree.
template <NarrowRecord R, class Assign>
R fillNarrow(const typename RecordDesc<R>::Full& whole, Assign assign) {
  using W = typename RecordDesc<R>::Full;
  R rec{};
  for (const auto& f : fieldsOf<R>()) {
    for (const auto& g : fieldsOf<W>()) {
      if (std::string_view(f.name) != g.name) continue;
      std::visit(
          [&](auto to, auto from) {
            using T = std::remove_cvref_t<decltype(rec.*to)>;
            using F = std::remove_cvref_t<decltype(whole.*from)>;
            if constexpr (std::is_same_v<T, F>) assign(rec.*to, whole.*from);
          },
          f.member, g.member);
    }
  }
  return rec;
}

// The narrow record's fields taken from a whole one, by name (for callers that
// hold the whole record).
template <NarrowRecord R>
R narrowRecord(const typename RecordDesc<R>::Full& whole) {
  return fillNarrow<R>(whole, [](auto& to, const auto& from) { to = from; });
}

// The same, with the arrays read in place: views of the whole record's
// storage (DynArray::borrowed), valid while `whole` lives. The thin wrappers
// that take a whole record hand their block this, so a native caller copies
// nothing.
template <NarrowRecord R>
R narrowView(const typename RecordDesc<R>::Full& whole) {
  return fillNarrow<R>(whole, [](auto& to, const auto& from) {
    using T = std::remove_cvref_t<decltype(to)>;
    if constexpr (requires { T::borrowed(nullptr, 0, 0, 2); })
      to = T::borrowed(from.data(), from.rows(), from.cols(), from.numDimensions());
    else
      to = from;
  });
}

}  // namespace hfw
