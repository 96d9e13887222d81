// The lane kernel with four doubles per AVX2 register. This file alone is compiled with
// -mavx2 (dsp/CMakeLists.txt) and only runs when the processor reports AVX2 (BodyLanes).
// It runs nothing but Kernel<Avx2>, whose functions all have internal linkage through Avx2,
// and the intrinsics, so no inline function shared with other files is emitted here with
// AVX2 instructions (the object defines tickBodyLanesAvx2 alone). Never add -mfma:
// a fused multiply-add rounds once where the scalar filter rounds twice.
#if defined(__AVX2__)

#include "dsp/BodyLanesKernel.h"

#include <immintrin.h>

namespace plinkwell {
namespace {

struct Avx2 {
    using V = __m256d;
    static constexpr int width = 4;
    static V load(const double* p) { return _mm256_loadu_pd(p); }
    // From values just stored one by one (see Kernel::mask).
    static V assemble(const double* p) { return _mm256_set_pd(p[3], p[2], p[1], p[0]); }
    static void store(double* p, V v) { _mm256_storeu_pd(p, v); }
    static V set1(double x) { return _mm256_set1_pd(x); }
    static V add(V a, V b) { return _mm256_add_pd(a, b); }
    static V sub(V a, V b) { return _mm256_sub_pd(a, b); }
    static V mul(V a, V b) { return _mm256_mul_pd(a, b); }
    static V div(V a, V b) { return _mm256_div_pd(a, b); }
    static V neg(V a) { return _mm256_xor_pd(a, _mm256_set1_pd(-0.0)); }
    static V both(V m, V n) { return _mm256_and_pd(m, n); }
    static V less(V a, V b) { return _mm256_cmp_pd(a, b, _CMP_LT_OQ); }
    // m ? a : b, lane by lane (m all bits set or clear).
    static V select(V m, V a, V b) { return _mm256_blendv_pd(b, a, m); }
};

} // namespace

void tickBodyLanesAvx2(BodyLaneBank& bank, BodyLaneJob& job) {
    bodylane::Kernel<Avx2>::tickLanes(bank, job);
}

} // namespace plinkwell

#endif
