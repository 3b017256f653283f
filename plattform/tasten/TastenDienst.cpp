#include "plattform/tasten/TastenDienst.h"

namespace {

// Stands in when no real service is linked: nothing can be grabbed.
class KeinTastenDienst final : public TastenDienst {
public:
    std::optional<Handle> registrieren(std::uint32_t, std::uint32_t, TastenKennung) override {
        return std::nullopt;
    }
    void abmelden(Handle) override {}
    int ereignisQuelle() const override { return -1; }
    void verarbeiten() override {}
    std::optional<std::uint32_t> tasteVonNativ(std::uint32_t) const override { return std::nullopt; }
};

std::unique_ptr<TastenDienst>& gemeinsamerDienst() {
    static std::unique_ptr<TastenDienst> d;
    return d;
}

TastenDienst::Erzeuger erzeuger = nullptr;

} // namespace

void TastenDienst::setzeEmpfaenger(std::uint32_t signatur, Empfaenger e) {
    if (e)
        empfaenger_[signatur] = std::move(e);
    else
        empfaenger_.erase(signatur);
}

void TastenDienst::melde(const TastenEreignis& ereignis) const {
    auto it = empfaenger_.find(ereignis.kennung.signatur);
    if (it != empfaenger_.end()) it->second(ereignis);
}

TastenDienst& TastenDienst::gemeinsam() {
    auto& d = gemeinsamerDienst();
    if (!d) d = erzeuger ? erzeuger() : nullptr;
    // Also covers a factory that returns null, so the dereference below holds.
    if (!d) d = std::make_unique<KeinTastenDienst>();
    return *d;
}

void TastenDienst::setzeGemeinsam(std::unique_ptr<TastenDienst> dienst) {
    // Destroys the previous service together with its receivers; references taken from gemeinsam()
    // earlier end here. Passing null makes the next gemeinsam() build one again.
    gemeinsamerDienst() = std::move(dienst);
}

void TastenDienst::setzeErzeuger(Erzeuger e) {
    erzeuger = e;
}
