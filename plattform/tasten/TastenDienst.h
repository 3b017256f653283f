#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>

// The owner of a hot key and its number, as a four-character signature
// ("KALV", "DJPA", "SAMP") and a number within that owner.
struct TastenKennung {
    std::uint32_t signatur = 0;
    std::uint32_t nummer = 0;
    bool operator==(const TastenKennung&) const = default;
};

constexpr std::uint32_t tastenSignatur(const char (&s)[5]) {
    return (std::uint32_t(std::uint8_t(s[0])) << 24) | (std::uint32_t(std::uint8_t(s[1])) << 16) |
           (std::uint32_t(std::uint8_t(s[2])) << 8) | std::uint32_t(std::uint8_t(s[3]));
}

struct TastenEreignis {
    TastenKennung kennung;
    bool gedrueckt = true; // false when the key was let go
};

// System-wide hot keys. Key codes and modifier masks are given in the stored
// layout (macOS virtual key codes, Carbon modifier bits, see MacTasten.h);
// each implementation maps them to its own keyboard. One instance serves
// every owner; events are handed to the receiver of their signature.
// Main thread only: receivers run inside verarbeiten() on the caller's thread.
class TastenDienst {
public:
    using Handle = std::uint64_t;
    using Empfaenger = std::function<void(const TastenEreignis&)>;

    virtual ~TastenDienst() = default;

    // Grabs the combination system-wide. None when the system refuses it:
    // taken by another program or by an earlier registration of ours, a key
    // this keyboard lacks, or no display at all.
    virtual std::optional<Handle> registrieren(std::uint32_t taste, std::uint32_t modifikatoren,
                                               TastenKennung kennung) = 0;
    // Unknown handles are ignored.
    virtual void abmelden(Handle handle) = 0;

    // A descriptor that becomes readable when events wait (-1 when there is
    // none), so the caller's event loop can watch it and then call
    // verarbeiten(), which reads what is there without waiting.
    virtual int ereignisQuelle() const = 0;
    virtual void verarbeiten() = 0;

    // The stored key code for a key of this keyboard given by its native
    // code (the X key code), read without modifiers; none when the key has
    // no stored code. Used by recorders to learn a pressed key.
    virtual std::optional<std::uint32_t> tasteVonNativ(std::uint32_t nativ) const = 0;

    // Sets the receiver for one signature, replacing an earlier one; an empty
    // function removes it. Events of other signatures never reach it.
    void setzeEmpfaenger(std::uint32_t signatur, Empfaenger empfaenger);

    // The program's one service, created on first use: the X11 one when the
    // program was linked with it (see setzeErzeuger), else a service that
    // refuses every registration.
    static TastenDienst& gemeinsam();
    // Replaces the shared service (showcase mode, tests); call before first use.
    static void setzeGemeinsam(std::unique_ptr<TastenDienst> dienst);
    using Erzeuger = std::unique_ptr<TastenDienst> (*)();
    static void setzeErzeuger(Erzeuger erzeuger);

protected:
    void melde(const TastenEreignis& ereignis) const;

private:
    std::map<std::uint32_t, Empfaenger> empfaenger_;
};
