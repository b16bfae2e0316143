# QUILLOW_CHECK conditions (src/platform/check.h) are compiled into the
# debug, sanitize and fuzz builds, and into nothing in release builds.
add_compile_definitions($<$<OR:$<CONFIG:Debug>,$<BOOL:${QUILLOW_SANITIZE}>,$<BOOL:${QUILLOW_FUZZ}>>:QUILLOW_CHECKS>)
