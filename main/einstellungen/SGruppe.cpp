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

nlohmann::json SGruppe::alsJson() const {
    return nlohmann::json{{"id", id}, {"name", name}, {"uids", uids}};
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
        if (!u.is_string()) return std::nullopt;
        g.uids.push_back(u.get<std::string>());
    }
    return g;
}
