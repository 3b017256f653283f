#pragma once

#include <string>
#include <string_view>
#include <unordered_map>

// The constant German → English table of interface texts.
struct SoundEnglisch {
    using Tabelle = std::unordered_map<std::string_view, std::string_view>;
    // Built on first use, read-only afterwards; safe from any thread.
    static const Tabelle& tabelle();

    struct Paar {
        std::string_view deutsch;
        std::string_view englisch;
    };
    // The stored pairs, in their stored order.
    static const Paar* paare();
    static std::size_t anzahl();
};
