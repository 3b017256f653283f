#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The pages of the settings window, in sidebar order. Plain C++; the window
// and its callers name a page by its raw value ("allgemein", "handbuch" …).
enum class SEinstellSeite { allgemein, klang, geraete, programme, regeln, tasten, ki, handbuch, ueber };

struct SEinstellSeiten {
    static constexpr std::array<SEinstellSeite, 9> alle{
        SEinstellSeite::allgemein, SEinstellSeite::klang,    SEinstellSeite::geraete,
        SEinstellSeite::programme, SEinstellSeite::regeln,   SEinstellSeite::tasten,
        SEinstellSeite::ki,        SEinstellSeite::handbuch, SEinstellSeite::ueber};

    static std::string_view rohwert(SEinstellSeite s);
    // Exactly the nine raw values; anything else gives none.
    static std::optional<SEinstellSeite> ausRohwert(std::string_view text);
    // German; shown through T.
    static std::string_view titel(SEinstellSeite s);
    // The symbol image's name.
    static std::string_view symbol(SEinstellSeite s);

    // The page the window opens on when it is built: an accepted wish (which
    // is then cleared; a wish naming no page stays as it is), else the word
    // after the first "--seite" among the arguments, else the general page.
    static SEinstellSeite startSeite(std::optional<std::string>& wunsch,
                                     const std::vector<std::string>& argumente);

    // The pages the sidebar lists: all, the AI page only while it is offered.
    static std::vector<SEinstellSeite> seitenleiste(bool kiAngeboten);
};
