// Stops the program when a condition of the graphics library does not hold,
// naming the source file, line and condition (like assert, but also in builds
// without NDEBUG checks).
#pragma once

[[noreturn]] void GraphicsAssertFail(const char *expr, const char *file, int line, const char *func);

#define GRAPHICS_ASSERT(expr) \
  ((expr) ? (void)0 : GraphicsAssertFail(#expr, __FILE__, __LINE__, __func__))
