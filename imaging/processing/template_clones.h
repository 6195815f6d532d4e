#pragma once
// Marks a function template to be built twice, for AVX2 and for any x86-64,
// the loader picking the copy the processor can run. Clang cannot clone
// templates yet, so there the template is built once, for any x86-64: the
// results are the same, only slower.
#if defined(__clang__)
#define ZAL_TEMPLATE_CLONES
#else
#define ZAL_TEMPLATE_CLONES __attribute__((target_clones("avx2", "default")))
#endif
