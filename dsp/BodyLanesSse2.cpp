// The lane kernel with two doubles per SSE2 register (x86 only; SSE2 is part of x86_64 and
// the 32-bit build's baseline).
#if defined(__SSE2__)

#include "dsp/BodyLanesKernel.h"

#include <emmintrin.h>

namespace plinkwell {
namespace {

struct Sse2 {
    using V = __m128d;
    static constexpr int width = 2;
    static V load(const double* p) { return _mm_loadu_pd(p); }
    // From values just stored one by one (see Kernel::mask).
    static V assemble(const double* p) { return _mm_set_pd(p[1], p[0]); }
    static void store(double* p, V v) { _mm_storeu_pd(p, v); }
    static V set1(double x) { return _mm_set1_pd(x); }
    static V add(V a, V b) { return _mm_add_pd(a, b); }
    static V sub(V a, V b) { return _mm_sub_pd(a, b); }
    static V mul(V a, V b) { return _mm_mul_pd(a, b); }
    static V div(V a, V b) { return _mm_div_pd(a, b); }
    static V neg(V a) { return _mm_xor_pd(a, _mm_set1_pd(-0.0)); }
    static V both(V m, V n) { return _mm_and_pd(m, n); }
    static V less(V a, V b) { return _mm_cmplt_pd(a, b); }
    // m ? a : b, lane by lane (m all bits set or clear).
    static V select(V m, V a, V b) { return _mm_or_pd(_mm_and_pd(m, a), _mm_andnot_pd(m, b)); }
};

} // namespace

void tickBodyLanesSse2(BodyLaneBank& bank, BodyLaneJob& job) {
    bodylane::Kernel<Sse2>::tickLanes(bank, job);
}

} // namespace plinkwell

#endif
