#pragma once

// The graph of the test fixture's PipeWire as pw-dump shows it, and where a
// client process's playback stream goes.

#include <QProcess>

#include <nlohmann/json.hpp>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace testhilfe {

inline nlohmann::json graph() {
    QProcess p;
    p.start(QStringLiteral("pw-dump"), {});
    if (!p.waitForFinished(20000)) return nlohmann::json::array();
    auto j = nlohmann::json::parse(p.readAllStandardOutput().toStdString(), nullptr, false);
    return j.is_array() ? j : nlohmann::json::array();
}

inline std::string prop(const nlohmann::json& o, const char* k) {
    const auto* p = &o;
    for (const char* schritt : {"info", "props"}) {
        if (!p->contains(schritt) || !(*p)[schritt].is_object()) return {};
        p = &(*p)[schritt];
    }
    if (!p->contains(k)) return {};
    const auto& w = (*p)[k];
    if (w.is_string()) return w.get<std::string>();
    if (w.is_number_integer()) return std::to_string(w.get<long long>());
    return {};
}

struct Lage {
    std::optional<int> strom;           // the process's playback stream node
    std::vector<std::string> ziele;     // node.name of every node its stream links into
    std::vector<std::string> wegKnoten; // of routes
};

// The process id stands on the stream's client.
inline Lage lage(qint64 pid) {
    Lage l;
    const nlohmann::json g = graph();
    std::map<int, std::string> namen;
    std::set<std::string> clients;
    for (const auto& o : g)
        if (o.value("type", "") == "PipeWire:Interface:Client" &&
            prop(o, "application.process.id") == std::to_string(pid))
            clients.insert(std::to_string(o.value("id", -1)));
    for (const auto& o : g) {
        if (o.value("type", "") != "PipeWire:Interface:Node") continue;
        const int id = o.value("id", -1);
        const std::string name = prop(o, "node.name");
        namen[id] = name;
        // The waiting room for new streams is no part of a route.
        if (name.rfind("Pelinklang ", 0) == 0 && name.rfind("Pelinklang Warteraum", 0) != 0)
            l.wegKnoten.push_back(name);
        const bool eigenerStrom =
            clients.count(prop(o, "client.id")) || prop(o, "application.process.id") == std::to_string(pid);
        if (eigenerStrom && prop(o, "media.class") == "Stream/Output/Audio") l.strom = id;
    }
    if (!l.strom) return l;
    for (const auto& o : g) {
        if (o.value("type", "") != "PipeWire:Interface:Link" || !o.contains("info")) continue;
        const auto& i = o["info"];
        if (i.value("output-node-id", -1) == *l.strom) l.ziele.push_back(namen[i.value("input-node-id", -1)]);
    }
    return l;
}

inline bool zielBeginntMit(const Lage& l, const std::string& anfang) {
    for (const auto& z : l.ziele)
        if (z.rfind(anfang, 0) == 0) return true;
    return false;
}

} // namespace testhilfe
