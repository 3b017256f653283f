#include "main/app/SoundFernsteuerung.h"

#include "main/app/SoundTasten.h"
#include "main/app/SteuerungFuerFernbedienung.h"
#include "main/einstellungen/SEinstellung.h"
#include "main/einstellungen/SoundSprache.h"

#include <QString>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <set>

namespace {

// Folding goes through QString because names hold umlauts: "MÜLLER" and "müller" become equal,
// which a bytewise conversion would miss.
QString kleinQ(const std::string& s) {
    return QString::fromStdString(s).toLower();
}

// Removes every ".app", not only one at the end: "Musik.app" becomes "Musik". Each round searches
// from the start again and shortens the text, so the loop ends.
std::string ohneApp(std::string name) {
    for (auto pos = name.find(".app"); pos != std::string::npos; pos = name.find(".app"))
        name.erase(pos, 4);
    return name;
}

// The first 60 characters; the text also goes to a terminal, where control
// characters would act.
std::string lesbar(std::string_view text) {
    std::string r = SoundFernsteuerung::anfang(text, 60);
    // Only ASCII control bytes are replaced, so multi-byte characters stay whole. The cast matters
    // where char is signed: their bytes would be negative and count as below 0x20.
    for (char& c : r)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    return r;
}

} // namespace

// Both references are kept, so the two objects must outlive this one.
SoundFernsteuerung::SoundFernsteuerung(SteuerungFuerFernbedienung& steuerung, SoundTasten& tasten)
    : steuerung_(steuerung), tasten_(tasten) {}

std::string SoundFernsteuerung::anfang(std::string_view text, int n) {
    const QString s = QString::fromUtf8(text.data(), qsizetype(text.size()));
    QTextBoundaryFinder grenzen(QTextBoundaryFinder::Grapheme, s);
    int gezaehlt = 0;
    qsizetype ende = 0;
    while (gezaehlt < n) {
        // Steps over whole graphemes, so an accented letter or a joined emoji is never cut in
        // half. At the end of the text the finder returns -1: "abc" with n = 60 takes three steps,
        // then comes back whole.
        const qsizetype naechste = grenzen.toNextBoundary();
        if (naechste < 0) {
            ende = s.size();
            break;
        }
        ende = naechste;
        ++gezaehlt;
    }
    return s.left(ende).toStdString();
}

bool SoundFernsteuerung::istBefehl(std::string_view urlText) {
    // The length is tested first so that an overlong text is never parsed. The conditions are
    // those of empfangen(), so both agree on what a command is.
    if (urlText.size() > SFernbefehl::hoechstLaenge) return false;
    return SFernbefehl::istUrl(urlText) && SFernbefehl::lesen(urlText).has_value();
}

std::string SoundFernsteuerung::zuLangMeldung(std::size_t bytes) {
    std::string text = mitWert(T("Fernbefehl abgelehnt: %@ Bytes lang, erlaubt sind höchstens %@ Bytes."),
                               std::to_string(bytes));
    return mitWert(text, std::to_string(SFernbefehl::hoechstLaenge));
}

std::string SoundFernsteuerung::idMeldung(std::string_view id) {
    std::string text = mitWert(T("Ungültige Programmkennung „%@“: erlaubt sind 1 bis %@ Zeichen aus A–Z, "
                                 "a–z, 0–9 und „. _ - +“."),
                               lesbar(id));
    return mitWert(text, std::to_string(SFernbefehl::hoechstens));
}

std::string SoundFernsteuerung::meldung(std::string_view urlText) {
    // Repeated here because meldung() is static and can be called without empfangen() before it.
    if (urlText.size() > SFernbefehl::hoechstLaenge) return zuLangMeldung(urlText.size());
    // A program command that fails only on its id says so.
    if (const auto a = SFernbefehl::zerlege(urlText);
        a && a->schema == "kalvero" && a->host && kleinQ(*a->host) == QStringLiteral("programm")) {
        // Only an id that is present, not empty and badly formed gets its own message. A missing
        // or empty one falls through to the general text below.
        const auto id = a->abfrage.find("id");
        if (id != a->abfrage.end() && !id->second.empty() && !SFernbefehl::gueltigeProgrammId(id->second))
            return idMeldung(id->second);
    }
    return mitWert(T("Unbekannter Fernbefehl: %@"), lesbar(urlText));
}

bool SoundFernsteuerung::empfangen(std::string_view urlText) {
    // Cleared before any check, so a refused text does not leave the previous command's failure
    // standing.
    misslungen_.reset();
    if (urlText.size() > SFernbefehl::hoechstLaenge) {
        steuerung_.meldeHinweis(zuLangMeldung(urlText.size()));
        return false;
    }
    // Returns without a hint, unlike the two refusals around it.
    if (!SFernbefehl::istUrl(urlText)) return false;
    if (auto befehl = SFernbefehl::lesen(urlText)) {
        ausfuehren(*befehl);
        // True means the text was a command, not that it succeeded; misslungen() tells that.
        return true;
    }
    // The other hints of the remote control are shown in German, as they stand.
    steuerung_.meldeHinweis(meldung(urlText));
    return false;
}

// Works on the default output. An unknown device or one without a readable volume is left alone;
// otherwise the result stays within 0 to 1, so 0.95 plus 0.1 gives 1.
void SoundFernsteuerung::lautstaerkeSchritt(float schritt) {
    const std::string uid = steuerung_.standardAusgang();
    if (!steuerung_.geraetBekannt(uid)) return;
    auto v = steuerung_.lautstaerke(uid);
    if (!v) return;
    steuerung_.setzeLautstaerke(uid, std::clamp(*v + schritt, 0.0f, 1.0f));
}

void SoundFernsteuerung::ausfuehren(const SFernbefehl& befehl) {
    using B = SFernbefehl;
    auto& s = steuerung_;
    misslungen_.reset();
    const auto misslingt = [this, &s](const std::string& text) {
        misslungen_ = text;
        s.meldeHinweis(text);
    };
    // A return inside the visitor leaves only the lambda, but nothing follows the visit, so it
    // ends the command as well.
    std::visit(
        [&](const auto& b) {
            using T = std::decay_t<decltype(b)>;
            if constexpr (std::is_same_v<T, B::Fenster>) {
                s.hauptfensterZeigen();
            } else if constexpr (std::is_same_v<T, B::StummUmschalten>) {
                tasten_.ausfuehren(SoundTasten::Aktion::alleStumm);
            } else if constexpr (std::is_same_v<T, B::AusgabeWeiter>) {
                tasten_.ausfuehren(SoundTasten::Aktion::naechsteAusgabe);
            } else if constexpr (std::is_same_v<T, B::Lauter>) {
                lautstaerkeSchritt(b.schritt);
            } else if constexpr (std::is_same_v<T, B::Leiser>) {
                lautstaerkeSchritt(-b.schritt);
            } else if constexpr (std::is_same_v<T, B::Lautstaerke>) {
                // Raising is limited to 0.25 per command, lowering is not.
                const std::string uid = s.standardAusgang();
                if (!s.geraetBekannt(uid)) return;
                auto v = s.lautstaerke(uid);
                // From 0.5 a wish for 0.9 sets 0.75, while a wish for 0.1 is met at once. An
                // unreadable volume counts as 0, which makes 0.25 the ceiling.
                const float decke = v ? *v + 0.25f : 0.25f;
                s.setzeLautstaerke(uid, std::min(decke, b.wert));
            } else if constexpr (std::is_same_v<T, B::Programm>) {
                auto id = programmFinden(b.id, b.name);
                if (!id) {
                    misslingt("Programm nicht gefunden: " + (b.name ? *b.name : b.id ? *b.id : "?"));
                    return;
                }
                // Known programs do not touch the allowance, so they can still be changed after it
                // is used up.
                if (!programmBekannt(*id)) {
                    if (neue_ >= hoechstNeue) {
                        // T names the command's type inside this lambda, so the translation
                        // function has to be written ::T.
                        const std::string text = mitWert(
                            ::T("Kein neuer Eintrag für „%@“: Fernbefehle legen höchstens %@ Einträge "
                                "für Programme an, die weder laufen noch bekannt sind."),
                            *id);
                        misslingt(mitWert(text, std::to_string(hoechstNeue)));
                        return;
                    }
                    ++neue_;
                }
                // The absolute value comes first and the step is added to it: 0.5 with a step of
                // 0.2 gives 0.7. Fields the command leaves out keep their stored values.
                s.aendere(*id, [&b](SEinstellung& e) {
                    if (b.lautstaerke) e.lautstaerke = *b.lautstaerke;
                    if (b.schritt) e.lautstaerke = std::clamp(e.lautstaerke + *b.schritt, 0.0f, 1.0f);
                    if (b.stumm) e.stumm = *b.stumm;
                });
            } else if constexpr (std::is_same_v<T, B::Profil>) {
                const QString gesucht = kleinQ(b.name);
                // Ignores case but needs the whole name; the first match wins, and its return
                // skips the failure below.
                for (const auto& p : s.profile())
                    if (kleinQ(p.name) == gesucht) {
                        s.profilLaden(p.id);
                        s.meldeHinweis("Profil „" + p.name + "“ geladen.");
                        return;
                    }
                misslingt("Profil nicht gefunden: " + b.name);
            } else if constexpr (std::is_same_v<T, B::Regeln>) {
                s.alleRegelnSetzen(b.an);
                s.meldeHinweis(b.an ? "Alle Regeln an." : "Alle Regeln aus.");
            }
        },
        befehl.befehl);
}

// One hit is enough: running, stored, favourite, or merely having a display name.
bool SoundFernsteuerung::programmBekannt(const std::string& id) const {
    const auto& s = steuerung_;
    const auto laufend = s.programme();
    if (std::any_of(laufend.begin(), laufend.end(), [&](const auto& p) { return p.id == id; })) return true;
    const auto gespeichert = s.gespeicherteProgramme();
    if (std::find(gespeichert.begin(), gespeichert.end(), id) != gespeichert.end()) return true;
    const auto favoriten = s.favoriten();
    if (std::find(favoriten.begin(), favoriten.end(), id) != favoriten.end()) return true;
    return s.anzeigename(id).has_value();
}

std::optional<std::string> SoundFernsteuerung::programmFinden(const std::optional<std::string>& id,
                                                              const std::optional<std::string>& name) const {
    // An id is taken as given, without a lookup, so it may name an unknown program; ausfuehren()
    // checks that afterwards. The name counts only without an id.
    if (id && !id->empty()) return id;
    if (!name) return std::nullopt;
    const QString gesucht = kleinQ(*name);
    // An empty search text is contained in every name and would pick the first candidate.
    if (gesucht.isEmpty()) return std::nullopt;

    std::vector<SteuerungFuerFernbedienung::Programm> kandidaten = steuerung_.programme();
    std::set<std::string> bekannt;
    for (const auto& k : kandidaten)
        bekannt.insert(k.id);
    auto dazu = [&](const std::string& pid) {
        // Skips an id already listed, so a running program keeps the name it runs under. A program
        // without a display name goes in under its id and can be found by that.
        if (!bekannt.insert(pid).second) return;
        auto n = steuerung_.anzeigename(pid);
        kandidaten.push_back({pid, n ? ohneApp(*n) : pid});
    };
    for (const auto& f : steuerung_.favoriten())
        dazu(f);
    for (const auto& g : steuerung_.gespeicherteProgramme())
        dazu(g);

    // Whole names are compared across the full list before parts of names, so "Musik" finds
    // "Musik" even when "Musik Studio" comes earlier. Within each pass running programs come
    // first, then favourites, then stored ones.
    for (const auto& k : kandidaten)
        if (kleinQ(k.name) == gesucht) return k.id;
    for (const auto& k : kandidaten)
        if (kleinQ(k.name).contains(gesucht)) return k.id;
    return std::nullopt;
}
