// hfwFrameLock: the frame start, found by correlating every candidate sample
// offset of the first 512 symbol periods with the first 512 preamble symbols.
#pragma once

#include <cstdint>

#include "params/milstd.h"
#include "runtime/block.h"
#include "runtime/dyn_array.h"
#include "params/var_shapping.h"

namespace hfw {

inline constexpr int32_t kTrainingLength = 512;

// Returns a one-element real column holding the one-based sample of the first
// preamble symbol, or an empty column when no offset has a defined coefficient.
DynArray<double> hfwFrameLock(const DynArray<cdouble>& SincroFrameIn, const FramePreamble& milstd,
                              const VarShapping& varShapping);

inline DynArray<double> hfwFrameLock(const DynArray<cdouble>& SincroFrameIn, const Milstd& milstd,
                                     const VarShapping& varShapping) {
  return hfwFrameLock(SincroFrameIn, narrowView<FramePreamble>(milstd), varShapping);
}

// The block as the host calls it (its signature row): the host passes the
// whole milstd; only the preamble is copied in.
using FrameLockEntry = DynArray<double> (*)(const DynArray<cdouble>&, const FramePreamble&, const VarShapping&);
HFW_BLOCK_TYPED(hfwFrameLock, FrameLockEntry, "SincroFrameIn", "milstd", "varShapping")

// The correlation coefficients of the M candidate segments with the training
// column y (512 values). Segment e (zero-based) is x[e], x[e + stride], ...,
// x[e + 511 * stride]; the caller guarantees that every one lies in x. The
// segments are read in place: no 512-by-M matrix is formed. Each coefficient is
// the centred inner product divided by the segment norm, then by the training
// norm, brought back to modulus 1 when rounding pushed it beyond.
void corr(const cdouble* x, int64_t stride, int64_t M, const cdouble* y, cdouble* coef);

// The same, keeping only the peak: the earliest offset (zero-based) whose
// coefficient modulus is the largest, NaN moduli ignored; -1 when every
// modulus is NaN.
int64_t corrPeak(const cdouble* x, int64_t stride, int64_t M, const cdouble* y);

}  // namespace hfw
