/*
 * Looks up a channel's effect in the register, checks that it really is a time stretcher and wraps
 * it in an adapter that forwards every call unchanged.
 */
#include "main/mischpult/SMixDehner.h"

#include "main/klang/SMixDienste.h"
#include "main/klang/STempoDehner.h"

namespace {

// Holds the chain's effect only for as long as the binding looks at it.
class RegisterDehner final : public SMixDehner {
public:
    RegisterDehner(std::shared_ptr<SEffekt> halter, STempoDehner& d) : halter_(std::move(halter)), d_(d) {}
    bool bereit() const override { return d_.bereit(); }
    double tempoFaktor() const override { return d_.tempoFaktor(); }
    double wirksamesTempo() const override { return d_.wirksamesTempo(); }
    double ausgabeVerzoegerung() const override { return d_.ausgabeVerzoegerung(); }
    void setzeZielVerzoegerung(double sekunden) override { d_.setzeZielVerzoegerung(sekunden); }
    void tempoRampe(double auf, double dauer) override { d_.tempoRampe(auf, dauer); }
    double untergrenze() const override { return d_.untergrenze(); }
    double obergrenze() const override { return d_.obergrenze(); }

private:
    std::shared_ptr<SEffekt> halter_;
    // Refers into the object that halter_ keeps alive, so it must never outlive that pointer.
    STempoDehner& d_;
};

} // namespace

std::shared_ptr<SMixDehner> SMixDehner::ausRegister(int kanal) {
    auto effekt = SMixDehnerRegister::dehner(kanal);
    auto* d = dynamic_cast<STempoDehner*>(effekt.get());
    // Also reached when the register returns no effect, because casting a null pointer gives null.
    if (!d) return nullptr;
    return std::make_shared<RegisterDehner>(std::move(effekt), *d);
}
