/*
 * Backs QUILLOW_CHECK: prints where and what failed, then aborts, so it never returns.
 */
#include "platform/check.h"

#if defined(QUILLOW_CHECKS)

#include <cstdio>
#include <cstdlib>

namespace quillow {

void check_failed(const char* file, int line, const char* condition) {
    std::fprintf(stderr, "%s:%d: check failed: %s\n", file, line, condition);
    std::abort();
}

}  // namespace quillow

#endif
