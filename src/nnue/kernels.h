// nnue/kernels.h: the kernels this build evaluates with, chosen when it is compiled: AVX2
// where the target has it (QUARNEL_NATIVE on a machine with AVX2), else the portable ones.
// Both compute the same integers, so the choice changes the speed and never a score.
#pragma once

#include "nnue/kernels_avx2.h"
#include "nnue/kernels_portable.h"

namespace nnue {

#ifdef __AVX2__
namespace kernels = avx2;
constexpr const char* KERNELS_NAME = "AVX2";
#else
namespace kernels = portable;
constexpr const char* KERNELS_NAME = "portable";
#endif

}  // namespace nnue
