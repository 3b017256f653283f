/*
 * Stands in for the app's controller in tests, without audio or windows. A test fills the public
 * fields, hands the object to the code under test and afterwards reads what the calls left behind.
 * Some calls change state that later queries return, such as volume, default output and stored
 * settings; others are only counted or listed in call order.
 */
#pragma once

#include "main/app/SteuerungFuerFernbedienung.h"
#include "main/einstellungen/SEinstellung.h"

#include <map>
#include <string>
#include <vector>

// A controller with a device list and stored settings held in plain fields.
struct FakeSteuerung final : SteuerungFuerFernbedienung {
    struct Geraet {
        Ausgabe ausgabe;
        // Without a value, lautstaerke() answers the same as for an unknown uid; geraetBekannt()
        // tells the two apart.
        std::optional<float> lautstaerke;
    };
    std::vector<Geraet> geraete;
    std::string standard;
    std::string systemTon;
    std::vector<std::string> hinweise;
    int fensterGezeigt = 0;
    // Counts the calls only; no device's volume changes.
    int stummGeschaltet = 0;
    std::vector<Programm> laufend;
    std::vector<std::string> favs;
    // Sorted by id, so gespeicherteProgramme() returns the ids in that order, not in the order of
    // storing.
    std::map<std::string, SEinstellung> gespeichert;
    std::map<std::string, std::string> namen; // installed applications
    std::vector<Profil> profilListe;
    std::vector<std::string> geladeneProfile;
    std::vector<bool> regelnGesetzt;

    // The pointer leads into `geraete` and becomes invalid when the vector grows. With a duplicate
    // uid the first entry wins.
    Geraet* finde(const std::string& uid) {
        for (auto& g : geraete)
            if (g.ausgabe.uid == uid) return &g;
        return nullptr;
    }
    // The cast is harmless because the other overload changes nothing, and the result is const
    // again.
    const Geraet* finde(const std::string& uid) const { return const_cast<FakeSteuerung*>(this)->finde(uid); }

    void hauptfensterZeigen() override { ++fensterGezeigt; }
    void meldeHinweis(const std::string& t) override { hinweise.push_back(t); }
    std::string standardAusgang() const override { return standard; }
    std::vector<Ausgabe> ausgaenge() const override {
        std::vector<Ausgabe> r;
        for (const auto& g : geraete)
            r.push_back(g.ausgabe);
        return r;
    }
    bool geraetBekannt(const std::string& uid) const override { return finde(uid) != nullptr; }
    std::optional<float> lautstaerke(const std::string& uid) const override {
        auto* g = finde(uid);
        return g ? g->lautstaerke : std::nullopt;
    }
    bool setzeLautstaerke(const std::string& uid, float wert) override {
        auto* g = finde(uid);
        if (!g) return false;
        // Out-of-range values are limited and still count as success: 1.5 is stored as 1.0. A
        // device that had no volume has one from then on.
        g->lautstaerke = std::clamp(wert, 0.0f, 1.0f);
        return true;
    }
    // The uid is taken as it is, even if `geraete` does not contain it.
    void setzeStandardAusgang(const std::string& uid) override { standard = uid; }
    void setzeSystemTon(const std::string& uid) override { systemTon = uid; }
    void stummUmschalten() override { ++stummGeschaltet; }

    std::vector<Programm> programme() const override { return laufend; }
    std::vector<std::string> favoriten() const override { return favs; }
    std::vector<std::string> gespeicherteProgramme() const override {
        std::vector<std::string> r;
        for (const auto& [id, e] : gespeichert)
            r.push_back(id);
        return r;
    }
    std::optional<std::string> anzeigename(const std::string& id) const override {
        auto it = namen.find(id);
        if (it == namen.end()) return std::nullopt;
        return it->second;
    }
    void aendere(const std::string& id, const std::function<void(SEinstellung&)>& aenderung) override {
        auto it = gespeichert.find(id);
        // The change works on a copy, starting from default settings for an unknown id. The copy
        // is stored afterwards, so the id counts as stored even if `aenderung` altered nothing.
        SEinstellung e = it == gespeichert.end() ? SEinstellung() : it->second;
        aenderung(e);
        gespeichert[id] = e;
    }
    std::vector<Profil> profile() const override { return profilListe; }
    void profilLaden(const std::string& id) override { geladeneProfile.push_back(id); }
    // Only notes the request; the entries in `gespeichert` stay as they are.
    void alleRegelnSetzen(bool an) override { regelnGesetzt.push_back(an); }
};
