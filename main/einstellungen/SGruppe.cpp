/*
 * Makes ids for device groups, trims typed group names and turns groups into JSON and back.
 * Reading checks every known key and its type before a record is filled, then hands the whole
 * object to fremd, which keeps the keys this code does not know. Writing puts the record's own
 * keys down first and lets fremd add the rest.
 */
#include "main/einstellungen/SGruppe.h"

#include "main/einstellungen/SJson.h"
#include "main/einstellungen/SUUID.h"

#include <cctype>

std::string SGruppe::neueId() {
    std::string t = SUUID::neu().text().substr(0, 8);
    for (char& c : t)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return t;
}

namespace {

// The UTF-8 length of the white-space character at the start of `text`, or 0.
std::size_t leerraumVorne(std::string_view text) {
    static constexpr std::string_view leer[] = {
        " ",      "\t",     "\n",     "\r",     "\v",     "\f",     "\u0085", "\u00a0", "\u1680",
        "\u2000", "\u2001", "\u2002", "\u2003", "\u2004", "\u2005", "\u2006", "\u2007", "\u2008",
        "\u2009", "\u200a", "\u2028", "\u2029", "\u202f", "\u205f", "\u3000"};
    for (const auto l : leer)
        if (text.starts_with(l)) return l.size();
    return 0;
}

std::size_t leerraumHinten(std::string_view text) {
    // Only lengths 1 to 3 are tried because the longest entry in the table takes three UTF-8
    // bytes. The match must fill the whole suffix: for "a x" the suffix " x" begins with a space
    // of length 1, not 2, so nothing is cut.
    for (std::size_t n = 1; n <= 3 && n <= text.size(); ++n)
        if (leerraumVorne(text.substr(text.size() - n)) == n) return n;
    return 0;
}

} // namespace

std::string SGruppe::bereinigterName(std::string_view name) {
    while (const std::size_t n = leerraumVorne(name))
        name.remove_prefix(n);
    while (const std::size_t n = leerraumHinten(name))
        name.remove_suffix(n);
    return std::string(name);
}

nlohmann::json SGruppe::alsJson() const {
    nlohmann::json j{{"id", id}, {"name", name}, {"uids", uids}};
    fremd.ergaenze(j);
    return j;
}

std::optional<SGruppe> SGruppe::ausJson(const nlohmann::json& wert) {
    if (!wert.is_object()) return std::nullopt;
    auto id = wert.find("id");
    auto name = wert.find("name");
    auto uids = wert.find("uids");
    if (id == wert.end() || name == wert.end() || uids == wert.end()) return std::nullopt;
    if (!id->is_string() || !name->is_string() || !uids->is_array()) return std::nullopt;
    SGruppe g;
    g.id = id->get<std::string>();
    g.name = name->get<std::string>();
    for (const auto& u : *uids) {
        // One entry that is not text refuses the whole group; an empty list is accepted.
        if (!u.is_string()) return std::nullopt;
        g.uids.push_back(u.get<std::string>());
    }
    g.fremd.merkeSchluessel(wert, {"id", "name", "uids"});
    return g;
}
