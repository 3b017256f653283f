/*
 * Implements the fake plug-in host and its instances, which compute simple gain or pass-through
 * audio in process. The host checks a request against its public module list and either fills in
 * an error or hands out an instance. The instance builds its controls from its kennung, keeps
 * their values in atomics and reads them anew in each block. Host and instances hold the same
 * Verhalten, through which a test injects failures and reads counters while the audio runs.
 */
#include "plattform/plugins/SPluginAttrappe.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string_view>

namespace {

class AttrappenInstanz final : public SPluginInstanz {
public:
    AttrappenInstanz(std::shared_ptr<SPluginAttrappe::Verhalten> v, std::string kennung, float fs,
                     int maxBlock)
        : v_(std::move(v)), kennung_(std::move(kennung)), fs_(fs), maxBlock_(maxBlock) {
        // The order matters: prozess reads index 0 as the gain and index 1 as the sign switch.
        if (kennung_ == SPluginAttrappe::verstaerker) {
            SPluginRegler g;
            g.symbol = "verstaerkung";
            g.name = "Verstärkung";
            g.minimum = 0.0f;
            g.maximum = 4.0f;
            g.standard = 1.0f;
            SPluginRegler u;
            u.symbol = "umkehren";
            u.name = "Umkehren";
            u.schalter = true;
            regler_ = {g, u};
            verstaerkt_ = true;
        } else if (kennung_ == SPluginAttrappe::dreissigRegler) {
            for (int i = 0; i < 30; ++i) {
                SPluginRegler r;
                r.symbol = "r" + std::to_string(i);
                r.name = "Regler " + std::to_string(i);
                regler_.push_back(r);
            }
        }
        // Atomics cannot be moved, so the array is allocated once at its final size, after regler_
        // is complete.
        werte_ = std::make_unique<std::atomic<float>[]>(regler_.size());
        for (std::size_t i = 0; i < regler_.size(); ++i)
            werte_[i].store(regler_[i].standard);
        v_->erzeugt++;
        v_->lebend++;
    }
    ~AttrappenInstanz() override { v_->lebend--; }

    const std::string& kennung() const noexcept override { return kennung_; }
    float fs() const noexcept override { return fs_; }
    int maxBlock() const noexcept override { return maxBlock_; }
    const std::vector<SPluginRegler>& regler() const noexcept override { return regler_; }

    float wert(int i) const noexcept override {
        return gueltig(i) ? werte_[static_cast<std::size_t>(i)].load() : 0.0f;
    }
    void setzeWert(int i, float w) noexcept override {
        // A NaN would pass through std::clamp unchanged, so non-finite values are dropped and the
        // old value stays.
        if (!gueltig(i) || !std::isfinite(w)) return;
        const auto& r = regler_[static_cast<std::size_t>(i)];
        werte_[static_cast<std::size_t>(i)].store(std::clamp(w, r.minimum, r.maximum));
    }

    bool prozess(const float* einL, const float* einR, float* ausL, float* ausR, int n) noexcept override {
        // fetch_add returns the count before this call, so anything but 0 means that another call
        // is still inside. The flag is not reset here.
        if (laeuft_.fetch_add(1) != 0) v_->ueberlappt = true;
        v_->prozessAufrufe++;
        bool ok = n >= 1 && n <= maxBlock_ && !v_->prozessScheitert.load();
        if (ok) {
            // A gain of 2 with the switch at 1 gives -2. The other plug-ins must not touch werte_
            // here, as it may have no elements.
            const float g = verstaerkt_ ? werte_[0].load() * (werte_[1].load() >= 0.5f ? -1.0f : 1.0f) : 1.0f;
            for (int i = 0; i < n; ++i) {
                ausL[i] = einL[i] * g;
                ausR[i] = einR[i] * g;
            }
            // Applies to each block longer than this index, and the call still returns true; -1
            // turns it off.
            const int nan = v_->nanFrame.load();
            if (nan >= 0 && nan < n) ausL[nan] = std::numeric_limits<float>::quiet_NaN();
        }
        laeuft_.fetch_sub(1);
        return ok;
    }

    std::optional<std::vector<std::uint8_t>> zustand() override {
        if (v_->zustandScheitert) return std::nullopt;
        std::string t = "attrappe " + kennung_;
        for (std::size_t i = 0; i < regler_.size(); ++i) {
            char puffer[32];
            // Without a precision, to_chars writes the shortest text that reads back as the same
            // float, whatever the locale. An untouched amplifier's state ends in " 1 0".
            auto [ende, ec] = std::to_chars(puffer, puffer + sizeof puffer, werte_[i].load());
            t += ' ';
            t.append(puffer, ende);
        }
        return std::vector<std::uint8_t>(t.begin(), t.end());
    }

    bool ladeZustand(std::span<const std::uint8_t> bytes) override {
        const std::string t(bytes.begin(), bytes.end());
        // The trailing space makes the whole kennung match, not just the beginning of a longer
        // one.
        const std::string kopf = "attrappe " + kennung_ + ' ';
        if (t.rfind(kopf, 0) != 0) return false;
        std::string_view rest(t);
        rest.remove_prefix(kopf.size());
        // Both numbers are parsed before either is stored, so a text that breaks off at the second
        // leaves the controls as they were.
        float w[2];
        for (int i = 0; i < 2; ++i) {
            auto [ende, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), w[i]);
            if (ec != std::errc() || !std::isfinite(w[i])) return false;
            rest.remove_prefix(static_cast<std::size_t>(ende - rest.data()));
            if (i == 0) {
                if (rest.empty() || rest.front() != ' ') return false;
                rest.remove_prefix(1);
            }
        }
        if (!rest.empty()) return false;
        // setzeWert clamps to the control's range, so a stored gain of 9 becomes 4.
        for (int i = 0; i < 2; ++i)
            setzeWert(i, w[i]);
        return true;
    }

private:
    bool gueltig(int i) const noexcept { return i >= 0 && i < static_cast<int>(regler_.size()); }

    // Shared ownership lets an instance outlive the host and still count itself out of lebend.
    std::shared_ptr<SPluginAttrappe::Verhalten> v_;
    std::string kennung_;
    float fs_;
    int maxBlock_;
    std::vector<SPluginRegler> regler_;
    std::unique_ptr<std::atomic<float>[]> werte_;
    bool verstaerkt_ = false;
    std::atomic<int> laeuft_{0};
};

} // namespace

SPluginAttrappe::SPluginAttrappe() {
    module = {{verstaerker, "Attrappe Verstärker", "Kalvero"},
              {kaputt, "Attrappe kaputt", "Kalvero"},
              {dreissigRegler, "Attrappe dreißig Regler", "Kalvero"},
              {ohneRegler, "Attrappe ohne Regler", "Kalvero"}};
}

SPluginWirt::Ergebnis SPluginAttrappe::erzeuge(const std::string& kennung, float fs, int maxBlock) {
    Ergebnis e;
    // Looks at the current list, so a test that removes an entry from module gets fehlt.
    const bool bekannt = std::any_of(module.begin(), module.end(),
                                     [&](const SPluginModul& m) { return m.kennung == kennung; });
    if (!bekannt) {
        e.fehler = "nicht installiert";
        e.fehlt = true;
    } else if (kennung == kaputt) {
        // fehlt stays false, which tells a plug-in that fails to load from one that is absent.
        e.fehler = "Modul konnte nicht geladen werden";
    } else if (!(fs > 0.0f) || maxBlock < 1) {
        // Written as a negation so that a NaN rate is refused too.
        e.fehler = "ungültige Abtastrate oder Blockgröße";
    } else {
        e.instanz = std::make_unique<AttrappenInstanz>(verhalten, kennung, fs, maxBlock);
    }
    return e;
}
