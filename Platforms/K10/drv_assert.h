// The device drivers' assertion: stops the program in every build (also
// where NDEBUG is defined), with the C library's assertion message.
#pragma once

#include <errno.h>

#include <cstdio>
#include <cstdlib>

[[noreturn]] inline void _drv_assert_fail(const char* pExpr, const char* pFile, int line, const char* pFunc)
{
    fprintf(stderr, "%s: %s:%d: %s: Assertion `%s' failed.\n", program_invocation_short_name, pFile, line, pFunc,
            pExpr);
    fflush(stderr);
    abort();
}

// The same stop, named by the module's own file name alone.
[[noreturn]] inline void _drv_assert_fail_in(const char* pModule, int line, const char* pFunc, const char* pExpr)
{
    fprintf(stderr, "%s:%d: %s: Assertion `%s' failed.\n", pModule, line, pFunc, pExpr);
    fflush(stderr);
    abort();
}

#define DRV_ASSERT(expr) ((expr) ? (void)0 : _drv_assert_fail(#expr, __FILE__, __LINE__, __func__))
#define DRV_ASSERT_TEXT(cond, text) ((cond) ? (void)0 : _drv_assert_fail(text, __FILE__, __LINE__, __func__))
#define DRV_ASSERT_IN(module, cond, text) ((cond) ? (void)0 : _drv_assert_fail_in(module, __LINE__, __func__, text))
