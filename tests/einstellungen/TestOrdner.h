/*
 * Gives tests an empty folder of their own and small helpers that write and read whole files as
 * bytes. schreibe creates missing parents, so tests can name nested paths below that folder
 * directly.
 */
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

// A fresh folder per test under the test run's TMPDIR.
inline std::filesystem::path testOrdner() {
    const char* tmp = std::getenv("TMPDIR");
    // current_test_info() is null outside a running test, so the call belongs in SetUp or a test
    // body.
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    auto pfad = std::filesystem::path(tmp && *tmp ? tmp : "/tmp") / "einstellungen-test" /
                (std::string(info->test_suite_name()) + "." + info->name());
    std::filesystem::remove_all(pfad);
    std::filesystem::create_directories(pfad);
    return pfad;
}

inline void schreibe(const std::filesystem::path& pfad, const std::string& inhalt) {
    std::filesystem::create_directories(pfad.parent_path());
    std::ofstream(pfad, std::ios::binary) << inhalt;
}

inline std::string lies(const std::filesystem::path& pfad) {
    std::ifstream ein(pfad, std::ios::binary);
    std::stringstream s;
    s << ein.rdbuf();
    return s.str();
}
