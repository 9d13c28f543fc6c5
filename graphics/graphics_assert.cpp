/*
 * Reports a failed condition on stderr, flushes so the text survives, then aborts.
 */
#include "graphics/graphics_assert.h"

#include <cstdio>
#include <cstdlib>

void GraphicsAssertFail(const char *expr, const char *file, int line, const char *func) {
  std::fprintf(stderr, "%s:%d: %s: Assertion `%s' failed.\n", file, line, func, expr);
  std::fflush(stderr);
  std::abort();
}
