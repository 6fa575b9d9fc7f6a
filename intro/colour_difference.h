// SPDX-License-Identifier: GPL-3.0-or-later
// How far apart two colours look: CIE L*a*b* under D65 and the CIEDE2000 difference between
// two points of it. The image check uses it to tell whether the scroll text stands out from
// the strip's band; bench/quantise_compare to score quantisers.
#pragma once

#include "hw/types.h"

namespace intro {

struct Lab {
  double l, a, b;
};

// sRGB, each component 0..1, to L*a*b*.
Lab lab_of(double r, double g, double b);
// A palette entry's three 6-bit DAC values to L*a*b*.
Lab lab_of_dac(const hw::u8* rgb);

// CIEDE2000 with kL = kC = kH = 1: about 1 is a difference an eye can just tell apart side by
// side, 10 and more separates two colours at a glance.
double delta_e_2000(const Lab& p, const Lab& q);

}  // namespace intro
