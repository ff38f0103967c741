// Data scrambler: a nine-stage shift register with feedback s9 + s5, read
// H stages at a time before every H shifts.
#include "params/bits.h"
#include "params/tables.h"
#include "runtime/call_site.h"
#include "runtime/numeric.h"

namespace hfw {

DynArray<double> scramblerSequence(int32_t count, int shifts) {
  HFW_CALL("scrambler");
  double s[9] = {0, 0, 0, 0, 0, 0, 0, 0, 1};  // scramblerState, s1..s9
  auto out = DynArray<double>::column(count);
  for (int32_t ind1 = 0; ind1 < count; ++ind1) {
    // The last H stages, s(10-H) most significant.
    out[ind1] = bin2int(s + (9 - shifts), shifts, shifts)[0];
    for (int h = 0; h < shifts; ++h) {
      const double f = modRule(s[8] + s[4], 2.0);
      for (int j = 8; j > 0; --j) s[j] = s[j - 1];
      s[0] = f;
    }
  }
  return out;
}

}  // namespace hfw
