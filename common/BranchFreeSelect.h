#pragma once
// a > b ? ifGreater : otherwise, computed without a jump, for choices that flip from one
// sample to the next: the voice's leakage limiters choose between attack and release on a
// comparison that the processor guesses wrong so often that, as a jump, the wrong guesses
// cost more than the arithmetic around them. The caller computes both values anyway, so
// selecting between them changes no result: a NaN comparison is false and gives
// `otherwise`, as the conditional operator would.
//
// The compiler turns a plain conditional operator between two computed floats back into a
// jump, so on x86 the select is written with SSE compare and mask operations, which it
// keeps.

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace plinkwell {

inline float selectGreater(float a, float b, float ifGreater, float otherwise) {
#if defined(__SSE2__)
    const __m128 mask = _mm_cmpgt_ss(_mm_set_ss(a), _mm_set_ss(b));
    const __m128 chosen = _mm_or_ps(_mm_and_ps(mask, _mm_set_ss(ifGreater)),
                                    _mm_andnot_ps(mask, _mm_set_ss(otherwise)));
    return _mm_cvtss_f32(chosen);
#else
    return a > b ? ifGreater : otherwise;
#endif
}

} // namespace plinkwell
