#pragma once

#include "main/einstellungen/SoundProtokoll.h"

#include "tests/einstellungen/TestOrdner.h"

#include <filesystem>
#include <string>

// Counts how often the event log names a text from now on. The log is
// shared by the whole run; a link that another case put in its place is
// removed, so lines reach the log again.
class ImProtokoll {
public:
    explicit ImProtokoll(std::string text) : text_(std::move(text)) {
        std::error_code egal;
        if (std::filesystem::is_symlink(SoundProtokoll::datei(), egal))
            std::filesystem::remove(SoundProtokoll::datei(), egal);
        vorher_ = zaehle();
    }
    int neu() const { return zaehle() - vorher_; }

private:
    int zaehle() const {
        const std::string log = lies(SoundProtokoll::datei());
        int n = 0;
        for (auto stelle = log.find(text_); stelle != std::string::npos; stelle = log.find(text_, stelle + 1))
            ++n;
        return n;
    }
    std::string text_;
    int vorher_ = 0;
};
