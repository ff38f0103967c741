// A weighted least-squares line through points (x, y): the weighted sums
// built point by point, the slope and means from them.
#pragma once

namespace hfw::receiver {

struct LineFit {
  double sw = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;

  void add(double w, double x, double y) {
    sw += w;
    sx += w * x;
    sy += w * y;
    sxx += w * x * x;
    sxy += w * x * y;
  }
  // 0 when the points do not fix a slope (no weight, or one x alone).
  double slope() const {
    const double det = sw * sxx - sx * sx;
    return det > 0 ? (sw * sxy - sx * sy) / det : 0;
  }
};

}  // namespace hfw::receiver
