// QUILLOW_CHECK(condition): an entry condition or a bound that the code
// after it relies on. In the debug, sanitize and fuzz builds (QUILLOW_CHECKS
// defined, cmake/checks.cmake) a false condition stops the program at once
// with the file, the line and the condition's text on standard error; in a
// release build it is compiled to nothing and never evaluated. Sanitizers
// see a read past an array but not one that stays inside the record (the
// decoders' state): these checks see both.
#pragma once

#if defined(QUILLOW_CHECKS)

namespace quillow {
[[noreturn]] void check_failed(const char* file, int line, const char* condition);
}  // namespace quillow

#define QUILLOW_CHECK(condition) \
    ((condition) ? static_cast<void>(0) : ::quillow::check_failed(__FILE__, __LINE__, #condition))

#else

// Unevaluated: the names it uses still count as used.
#define QUILLOW_CHECK(condition) static_cast<void>(sizeof(condition))

#endif
