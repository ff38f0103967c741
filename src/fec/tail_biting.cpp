#include "fec/tail_biting.h"

#include "runtime/call_site.h"
#include "runtime/checks.h"

namespace hfw {

BlockRotation blockRotation(int32_t rows, double c) {
  // The rotation moves the first c - 1 bits of every block to its end, so that
  // the tail-biting encoder starts with a full register.
  int64_t head = 0;  // rows c..end
  int64_t tail = 0;  // rows 1..c-1
  if (c <= rows) {
    checkInteger(c, HFW_SITE("dados_cod"));
    if (c < 1.0) checkIndex(c, rows, HFW_SITE("dados_cod"));
    head = rows - static_cast<int64_t>(c) + 1;
  }
  if (c - 1.0 >= 1.0) {
    checkInteger(c, HFW_SITE("dados_cod"));
    checkIndex(c - 1.0, rows, HFW_SITE("dados_cod"));
    tail = static_cast<int64_t>(c) - 1;
  }
  const int32_t length = static_cast<int32_t>(head + tail);
  return BlockRotation{length, length > 0 ? static_cast<int32_t>(tail % length) : 0};
}

}  // namespace hfw
