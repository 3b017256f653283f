#pragma once

#include <memory>

// What the desk binding reads and steers of a channel's time stretcher. The
// program's stretchers are the chains' STempoDehner objects; tests use fakes.
// Main thread; the stretcher's audio thread picks the requests up itself.
class SMixDehner {
public:
    virtual ~SMixDehner() = default;
    virtual bool bereit() const = 0;
    virtual double tempoFaktor() const = 0;
    virtual double wirksamesTempo() const = 0;
    virtual double ausgabeVerzoegerung() const = 0;
    virtual void setzeZielVerzoegerung(double sekunden) = 0;
    virtual void tempoRampe(double auf, double dauer) = 0;
    virtual double untergrenze() const = 0;
    virtual double obergrenze() const = 0;

    // Channel 0's or 1's registered stretcher while a chain still holds it.
    static std::shared_ptr<SMixDehner> ausRegister(int kanal);
};
