// hfwDataExtract: strips the preamble and every probe from the received symbol
// stream by position and returns the data symbols in the order they were sent.
#pragma once

#include "params/milstd.h"
#include "runtime/block.h"
#include "runtime/dyn_array.h"
#include "runtime/record.h"

namespace hfw {

struct DataExtractOut {
  DynArray<cdouble> out;  // dataLength symbols of block 1, then of block 2, ...
};

template <>
struct RecordDesc<DataExtractOut> {
  using R = DataExtractOut;
  static constexpr FieldDesc<R> fields[] = {
      {"out", &R::out, ShapeRule::column()},
  };
};

// Layout: preambleLength + probeLength head symbols, then blocks of dataLength
// data symbols each followed by probeLength probe symbols; an incomplete last
// block is dropped. Only the three lengths of milstd are read.
DataExtractOut hfwDataExtract(const DynArray<cdouble>& DemultiplexIn, const FrameLengths& milstd);

inline DataExtractOut hfwDataExtract(const DynArray<cdouble>& DemultiplexIn, const Milstd& milstd) {
  return hfwDataExtract(DemultiplexIn, narrowView<FrameLengths>(milstd));
}

// The block as the host calls it (its signature row): the host passes the
// whole milstd; only its three lengths are copied in.
using DataExtractEntry = DataExtractOut (*)(const DynArray<cdouble>&, const FrameLengths&);
HFW_BLOCK_TYPED(hfwDataExtract, DataExtractEntry, "DemultiplexIn", "milstd")

}  // namespace hfw
