// Real archives that may not be copied into the repository: the tests that
// need one read it from QUILLOW_SAMPLES_DIR (a CMake cache variable) and
// report themselves skipped when it is not there, or fail when the build
// says the samples are required (QUILLOW_REQUIRE_SAMPLES).
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace quillow::test {

inline const std::string OUTSIDE_SAMPLES_DIR = QUILLOW_SAMPLES_DIR;
inline constexpr bool OUTSIDE_SAMPLES_REQUIRED = QUILLOW_REQUIRE_SAMPLES;

inline std::string outside_sample(const std::string& name) { return OUTSIDE_SAMPLES_DIR + "/" + name; }

inline bool outside_sample_present(const std::string& name) {
    std::FILE* f = std::fopen(outside_sample(name).c_str(), "rb");
    if (f == nullptr) return false;
    std::fclose(f);
    return true;
}

inline std::string outside_sample_missing(const std::string& name) {
    return name + " is not in " + OUTSIDE_SAMPLES_DIR +
           " (the CMake variable QUILLOW_SAMPLES_DIR names the folder that holds it)";
}

}  // namespace quillow::test

// Ends the test when the named archive is missing: skipped, or failed when
// the samples are required. For a test body or SetUp.
#define QUILLOW_NEED_OUTSIDE_SAMPLE(name)                                                              \
    do {                                                                                               \
        if (!::quillow::test::outside_sample_present(name)) {                                          \
            if (::quillow::test::OUTSIDE_SAMPLES_REQUIRED) FAIL() << ::quillow::test::outside_sample_missing(name); \
            GTEST_SKIP() << ::quillow::test::outside_sample_missing(name);                             \
        }                                                                                              \
    } while (false)
