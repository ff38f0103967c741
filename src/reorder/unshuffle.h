// hfwUnshuffle: puts the received bits of every interleaver block back into
// encoder order.
#pragma once

#include "params/milstd.h"
#include "runtime/block.h"
#include "runtime/dyn_array.h"
#include "runtime/record.h"

namespace hfw {

struct UnshuffleOut {
  DynArray<double> out;  // the bits of block 1 in encoder order, then block 2, ...
};

template <>
struct RecordDesc<UnshuffleOut> {
  using R = UnshuffleOut;
  static constexpr FieldDesc<R> fields[] = {
      {"out", &R::out, ShapeRule::column()},
  };
};

// interTable is used as a table of destinations: received bit j of a block
// lands at position interTable(j) of the restored block, which undoes the
// transmitter's gather through the same table. Values are moved, never read.
UnshuffleOut hfwUnshuffle(const DynArray<double>& DeinterleaverIn, const InterleaverTable& milstd);

inline UnshuffleOut hfwUnshuffle(const DynArray<double>& DeinterleaverIn, const Milstd& milstd) {
  return hfwUnshuffle(DeinterleaverIn, narrowView<InterleaverTable>(milstd));
}

// The block as the host calls it (its signature row): the host passes the
// whole milstd; only the table and two lengths are copied in.
using UnshuffleEntry = UnshuffleOut (*)(const DynArray<double>&, const InterleaverTable&);
HFW_BLOCK_TYPED(hfwUnshuffle, UnshuffleEntry, "DeinterleaverIn", "milstd")

}  // namespace hfw
