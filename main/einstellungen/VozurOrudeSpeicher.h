#pragma once

#include "main/einstellungen/SEinstellung.h"
#include "main/einstellungen/SGruppe.h"
#include "main/einstellungen/SRegel.h"
#include "main/einstellungen/SUUID.h"

#include <nlohmann/json_fwd.hpp>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The persisted state of the controller: the content of "einstellungen.json".
// Declared here, below the controller, so that loading, saving, backups and
// migration need nothing above them; the controller takes these two as its
// nested Speicher and Profil (using Speicher = VozurOrudeSpeicher).

// A named copy of all per-program settings.
struct VozurOrudeProfil {
    SUUID id;
    std::string name;
    std::map<std::string, SEinstellung> programme;
    SFremd fremd{}; // keys of a newer version

    bool operator==(const VozurOrudeProfil&) const = default;
};

// The profiles of a record. Copies of a record share one list until one of
// them changes it, so copying a record (for the writer, on every edit) costs
// nothing for its profiles, which are most of a large record. A shared list
// is never changed: changing goes through aendern(), which first makes the
// list this copy's own. Each copy belongs to one thread.
class VozurOrudeProfile {
public:
    using Liste = std::vector<VozurOrudeProfil>;
    using value_type = VozurOrudeProfil;
    using const_iterator = Liste::const_iterator;
    using iterator = const_iterator; // reading only; changes go through aendern()

    VozurOrudeProfile() = default;
    VozurOrudeProfile(Liste liste);

    const Liste& liste() const;
    const_iterator begin() const { return liste().begin(); }
    const_iterator end() const { return liste().end(); }
    std::size_t size() const { return liste().size(); }
    bool empty() const { return liste().empty(); }
    const VozurOrudeProfil& operator[](std::size_t i) const { return liste()[i]; }
    const VozurOrudeProfil& back() const { return liste().back(); }

    Liste& aendern();
    void push_back(VozurOrudeProfil p) { aendern().push_back(std::move(p)); }
    void pop_back() { aendern().pop_back(); }
    // Removes the profiles the test holds for; a list with none of them
    // stays shared.
    template <class Test> std::size_t erase_if(Test test) {
        if (std::none_of(begin(), end(), test)) return 0;
        return std::erase_if(aendern(), test);
    }

    // Whether both are the same list (not merely equal ones).
    bool teilt(const VozurOrudeProfile& andere) const { return liste_ == andere.liste_; }
    bool operator==(const VozurOrudeProfile& andere) const {
        return teilt(andere) || liste() == andere.liste();
    }

private:
    std::shared_ptr<Liste> liste_; // none: empty
};

struct VozurOrudeSpeicher {
    // Current schema number of the file's content.
    static constexpr std::int64_t aktuellesSchema = 1;

    std::map<std::string, SEinstellung> programme;
    std::vector<std::string> favoriten;
    std::map<std::string, std::string> pfade;
    VozurOrudeProfile profile;
    bool alleZeigen = false;
    bool autoUmschalten = true;
    bool autoMikrofon = false;
    std::map<std::string, bool> autoGeraete;
    std::vector<SGruppe> gruppen;
    std::int64_t schema = aktuellesSchema;
    bool gesamtAnpassen = true;
    bool gesamtAn = false;
    SEinstellung gesamt;
    std::vector<SRegel> regeln;
    std::int64_t lautStufe = 0; // 0…2
    double lautSeit = 0.0;      // seconds since 1970; 0 at level 0
    std::map<std::string, std::string> regelMerker;
    // Top-level keys of a newer version, and rules that could not be read
    // (an unknown trigger perhaps), as the file had them; not used, written
    // back at every save.
    SFremd fremd{};

    // Every number into its range, non-finite ones to their default, in every
    // setting, profile and rule. The controller calls it when it stores an
    // edit; the writer applies it to what it writes.
    void bereinige();

    // All 17 keys, sanitised, and whatever a newer version wrote that this
    // one keeps unread; never fails.
    nlohmann::json alsJson() const;
    // The file's text: alsJson() as compact JSON, invalid UTF-8 replaced.
    std::string alsText() const;
    // The same text with the profiles' part made beforehand (profileAlsText)
    // instead of from this record's own profiles: the writer makes it again
    // only when the profiles change, and they are most of a large file.
    std::string alsText(std::string_view profileText) const;
    static std::string profileAlsText(const VozurOrudeProfile& profile);
    // Every key optional (missing or null: the value of an absent key, which
    // for "schema" is 0); a present value of the wrong form, or a failing
    // profile or group, fails the whole record. Settings inside are repaired
    // as they are read. What this version cannot read but a newer one may
    // have written (unknown keys anywhere, a rule, an action or an effect
    // entry it cannot read) is kept, unused, in the records' fremd.
    static std::optional<VozurOrudeSpeicher> ausJson(const nlohmann::json& wert);

    // Where the record holds such kept content, one short description each
    // (for the log); empty when it holds none.
    std::vector<std::string> fremdes() const;

private:
    // Without profiles, the key "profile" holds null.
    nlohmann::json alsJson(bool mitProfilen) const;
};
