/*
 * Checks the WAV data made for the sound pad: its size, header fields and tone, for mono and
 * stereo at 48,000 frames per second. Two small readers take little-endian numbers out of the byte
 * string.
 */
#include "main/selbsttest/SoundPadPruefung.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

std::uint32_t u32(const std::string& w, std::size_t at) {
    std::uint32_t x = 0;
    // Starts at the highest byte; the unsigned cast keeps bytes from 0x80 up from turning
    // negative.
    for (int i = 3; i >= 0; --i)
        x = (x << 8) | static_cast<unsigned char>(w[at + static_cast<std::size_t>(i)]);
    return x;
}

std::int16_t s16(const std::string& w, std::size_t at) {
    return static_cast<std::int16_t>(static_cast<unsigned char>(w[at]) |
                                     (static_cast<unsigned char>(w[at + 1]) << 8));
}

} // namespace

TEST(SoundPadPruefung, WavDatenNachFormat) {
    struct Fall {
        double sekunden;
        int kanaele;
        std::size_t bytes;
    };
    // Half a second in mono is 24,000 frames of 2 bytes plus a 44-byte header: 48,044.
    for (const auto& f : {Fall{0.5, 1, 48044}, Fall{0.5, 2, 96044}, Fall{1.0, 1, 96044}}) {
        const std::string w = SoundPadPruefung::wavDaten(f.sekunden, f.kanaele);
        ASSERT_EQ(w.size(), f.bytes);
        EXPECT_EQ(w.substr(0, 4), "RIFF");
        EXPECT_EQ(u32(w, 4), f.bytes - 8);
        EXPECT_EQ(w.substr(8, 8), "WAVEfmt ");
        EXPECT_EQ(u32(w, 24), 48000u);
        EXPECT_EQ(u32(w, 28), static_cast<std::uint32_t>(f.kanaele) * 96000u);
        EXPECT_EQ(w.substr(36, 4), "data");
        EXPECT_EQ(u32(w, 40), f.bytes - 44);
    }
    // The fade-in starts at zero; after it the tone reaches its full level
    // (0.4 of full scale); both channels carry the same value.
    const std::string w = SoundPadPruefung::wavDaten(0.5, 2);
    EXPECT_EQ(s16(w, 44), 0);
    std::int16_t groesste = 0;
    // Starts at frame 2000 to leave the fade-in out.
    for (std::size_t i = 2000; i < 24000; ++i) {
        EXPECT_EQ(s16(w, 44 + 4 * i), s16(w, 46 + 4 * i));
        groesste = std::max(groesste, s16(w, 44 + 4 * i));
    }
    EXPECT_NEAR(groesste, 13106, 2);
}
