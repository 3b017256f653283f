#include "plattform/tasten/MacTasten.h"

#include <iterator>

namespace {

struct Paar {
    std::uint32_t taste;
    std::uint32_t keysym;
};

// Stored key code → X11 key symbol. The first entry of a key symbol is the
// one its reverse lookup gives.
constexpr Paar kTabelle[] = {
    {0, 'a'},
    {1, 's'},
    {2, 'd'},
    {3, 'f'},
    {4, 'h'},
    {5, 'g'},
    {6, 'z'},
    {7, 'x'},
    {8, 'c'},
    {9, 'v'},
    {11, 'b'},
    {12, 'q'},
    {13, 'w'},
    {14, 'e'},
    {15, 'r'},
    {16, 'y'},
    {17, 't'},
    {31, 'o'},
    {32, 'u'},
    {34, 'i'},
    {35, 'p'},
    {37, 'l'},
    {38, 'j'},
    {40, 'k'},
    {45, 'n'},
    {46, 'm'},
    {18, '1'},
    {19, '2'},
    {20, '3'},
    {21, '4'},
    {22, '6'},
    {23, '5'},
    {25, '9'},
    {26, '7'},
    {28, '8'},
    {29, '0'},
    {24, '='},
    {27, '-'},
    {30, ']'},
    {33, '['},
    {39, '\''},
    {41, ';'},
    {42, '\\'},
    {43, ','},
    {44, '/'},
    {47, '.'},
    {50, '`'},
    {10, 0xa7 /* section */},
    {93, 0xa5 /* yen */},
    {94, '_'},
    {36, 0xff0d /* Return */},
    {48, 0xff09 /* Tab */},
    {49, ' '},
    {51, 0xff08 /* BackSpace */},
    {53, 0xff1b /* Escape */},
    {117, 0xffff /* Delete */},
    {114, 0xff63 /* Insert, Help's place */},
    {115, 0xff50 /* Home */},
    {119, 0xff57 /* End */},
    {116, 0xff55 /* Prior */},
    {121, 0xff56 /* Next */},
    {123, 0xff51 /* Left */},
    {124, 0xff53 /* Right */},
    {125, 0xff54 /* Down */},
    {126, 0xff52 /* Up */},
    {122, 0xffbe},
    {120, 0xffbf},
    {99, 0xffc0},
    {118, 0xffc1},
    {96, 0xffc2},
    {97, 0xffc3},
    {98, 0xffc4},
    {100, 0xffc5},
    {101, 0xffc6},
    {109, 0xffc7},
    {103, 0xffc8},
    {111, 0xffc9},
    {105, 0xffca},
    {107, 0xffcb},
    {113, 0xffcc},
    {106, 0xffcd},
    {64, 0xffce},
    {79, 0xffcf},
    {80, 0xffd0},
    {90, 0xffd1}, // F1 … F20
    {82, 0xffb0},
    {83, 0xffb1},
    {84, 0xffb2},
    {85, 0xffb3},
    {86, 0xffb4},
    {87, 0xffb5},
    {88, 0xffb6},
    {89, 0xffb7},
    {91, 0xffb8},
    {92, 0xffb9}, // KP_0 … KP_9
    {65, 0xffae /* KP_Decimal */},
    {67, 0xffaa /* KP_Multiply */},
    {69, 0xffab /* KP_Add */},
    {75, 0xffaf /* KP_Divide */},
    {76, 0xff8d /* KP_Enter */},
    {78, 0xffad /* KP_Subtract */},
    {81, 0xffbd /* KP_Equal */},
    {95, 0xffac /* KP_Separator */},
    {71, 0xff7f /* Num_Lock, Clear's place */},
    {72, 0x1008ff13 /* XF86AudioRaiseVolume */},
    {73, 0x1008ff11 /* XF86AudioLowerVolume */},
    {74, 0x1008ff12 /* XF86AudioMute */},
};

// Key symbols a keypad reports without NumLock, mapped to the same keys.
constexpr Paar kKeypadOhneNumLock[] = {
    {82, 0xff9e}, {83, 0xff9c}, {84, 0xff99}, {85, 0xff9b}, {86, 0xff96}, {87, 0xff9d},
    {88, 0xff98}, {89, 0xff95}, {91, 0xff97}, {92, 0xff9a}, {65, 0xff9f},
};

} // namespace

std::optional<std::uint32_t> MacTasten::keysym(std::uint32_t taste) {
    for (const auto& p : kTabelle)
        if (p.taste == taste) return p.keysym;
    return std::nullopt;
}

std::optional<std::uint32_t> MacTasten::taste(std::uint32_t sym) {
    if (sym >= 'A' && sym <= 'Z') sym += 'a' - 'A';
    for (const auto& p : kTabelle)
        if (p.keysym == sym) return p.taste;
    for (const auto& p : kKeypadOhneNumLock)
        if (p.keysym == sym) return p.taste;
    return std::nullopt;
}
