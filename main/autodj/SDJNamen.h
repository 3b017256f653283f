#pragma once

#include <string>
#include <string_view>
#include <vector>

// Small text helpers for spoken track names. Pure; any thread.
struct SDJNamen {
    // Removes every bracketed remark with the white space before it
    // (what "\s*[\(\[][^\)\]]*[\)\]]" matches).
    static std::string ohneKlammern(std::string_view s);
    // Splits at every " – " (blank, en dash, blank).
    static std::vector<std::string> teile(std::string_view s);
    // Joins with " – ".
    static std::string verbinde(const std::vector<std::string>& teile, std::size_t ab);
    // White space and line breaks trimmed at both ends.
    static std::string getrimmt(std::string_view s);
};
