// The vector instructions the document layer's scans use: SSE2 wherever the
// compiler targets it, and AVX2 and AVX-512 on x86-64 (KV_HAVE_AVX2), each
// function that uses those marked with its target and called only where the
// processor has them.
#pragma once

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define KV_HAVE_AVX2 1
#endif
