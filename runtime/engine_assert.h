// Internal invariants: checked in the sanitizer build, compiled away in release.
#pragma once

#if defined(QX_ASSERTS)
#include <cstdio>
#include <cstdlib>

namespace engine_assert_detail {
[[noreturn]] inline void fail(const char* expr, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: invariant failed: %s\n", file, line, expr);
  std::abort();
}
}  // namespace engine_assert_detail

#define QX_ASSERT(expr) \
  ((expr) ? static_cast<void>(0) : ::engine_assert_detail::fail(#expr, __FILE__, __LINE__))
#else
// Not evaluated in release: an assertion must never carry an effect the code needs.
#define QX_ASSERT(expr) static_cast<void>(sizeof(!(expr)))
#endif
