#pragma once

#include "main/app/SFernbefehl.h"

#include <optional>
#include <string>
#include <string_view>

class SoundTasten;
class SteuerungFuerFernbedienung;

// Runs remote commands that arrive as "kalvero://" URLs (forwarded by a
// second start of the program, see EinzelInstanz). Main thread only.
class SoundFernsteuerung {
public:
    SoundFernsteuerung(SteuerungFuerFernbedienung& steuerung, SoundTasten& tasten);

    // Reads a URL text and runs its command; a text that is no command
    // shows meldung(urlText), one longer than SFernbefehl::hoechstLaenge is
    // refused before it is read. True when it was a command.
    bool empfangen(std::string_view urlText);
    // Whether a text reads as a command (nothing is run).
    static bool istBefehl(std::string_view urlText);
    // "Unbekannter Fernbefehl: " with the text's first 60 characters, in the
    // interface language; control characters show as "?". For a text longer
    // than SFernbefehl::hoechstLaenge, zuLangMeldung.
    static std::string meldung(std::string_view urlText);
    // That a command of this many bytes is refused, and the limit.
    static std::string zuLangMeldung(std::size_t bytes);
    // That a program id is not formed like one, and what is allowed.
    static std::string idMeldung(std::string_view id);

    // Entries for programs that are neither running nor known (stored,
    // favourite, installed) made by URL while the program runs; beyond
    // this, such a command makes none, so a flood of new ids cannot grow
    // the settings without end.
    static constexpr int hoechstNeue = 16;
    void ausfuehren(const SFernbefehl& befehl);
    // Why the last command that was read could not be carried out (the
    // hint it showed), none when it was.
    const std::optional<std::string>& misslungen() const { return misslungen_; }
    // The identifier of the application a command means, or none.
    std::optional<std::string> programmFinden(const std::optional<std::string>& id,
                                              const std::optional<std::string>& name) const;

    // The first n user-perceived characters of a UTF-8 text.
    static std::string anfang(std::string_view text, int n);

private:
    void lautstaerkeSchritt(float schritt);
    bool programmBekannt(const std::string& id) const;

    SteuerungFuerFernbedienung& steuerung_;
    SoundTasten& tasten_;
    int neue_ = 0;
    std::optional<std::string> misslungen_;
};
