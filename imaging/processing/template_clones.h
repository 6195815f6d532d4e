#pragma once
// Marks a function to be built twice, for AVX2 and for any x86-64, the
// loader picking the copy the processor can run (ZAL_CLONES for plain
// functions, ZAL_TEMPLATE_CLONES for templates). Clang cannot clone
// templates yet, so there a template is built once, for any x86-64: the
// results are the same, only slower. Under ThreadSanitizer nothing is
// cloned: the loader runs the choosers before the sanitizer is ready, and
// their instrumented code would crash the program at start.
#if defined(__SANITIZE_THREAD__)
#define ZAL_CLONES
#define ZAL_TEMPLATE_CLONES
#elif defined(__clang__)
#define ZAL_CLONES __attribute__((target_clones("avx2", "default")))
#define ZAL_TEMPLATE_CLONES
#else
#define ZAL_CLONES __attribute__((target_clones("avx2", "default")))
#define ZAL_TEMPLATE_CLONES __attribute__((target_clones("avx2", "default")))
#endif
