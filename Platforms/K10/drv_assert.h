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

#define DRV_ASSERT(expr) ((expr) ? (void)0 : _drv_assert_fail(#expr, __FILE__, __LINE__, __func__))
#define DRV_ASSERT_TEXT(cond, text) ((cond) ? (void)0 : _drv_assert_fail(text, __FILE__, __LINE__, __func__))
