/*
 * Holds one process-wide choice of vector code in an atomic that starts at Widest; loops such as
 * Utf8Loop read it once as they begin. The processor check stands apart and leaves that choice
 * alone.
 */
#include "core/codec/vector_paths.h"

#include <atomic>

#include "core/codec/escape_loops.h"

namespace codec_detail {

namespace {

std::atomic<VectorPaths>& CurrentVectorPathsSetting() {
    static std::atomic<VectorPaths> paths{VectorPaths::Widest};
    return paths;
}

}  // namespace

VectorPaths CurrentVectorPaths() {
    // Relaxed order is enough: no other data is published through this value.
    return CurrentVectorPathsSetting().load(std::memory_order_relaxed);
}

}  // namespace codec_detail

using namespace codec_detail;

void SetVectorPaths(VectorPaths paths) {
    CurrentVectorPathsSetting().store(paths, std::memory_order_relaxed);
}

bool HasAvx512Path() {
#if defined(QUORVIX_AVX512_PATH)
    static const bool has = __builtin_cpu_supports("avx512f") &&
                            __builtin_cpu_supports("avx512bw") &&
                            __builtin_cpu_supports("avx512vbmi") &&
                            __builtin_cpu_supports("avx512vbmi2") && __builtin_cpu_supports("bmi2");
    return has;
#else
    return false;
#endif
}
