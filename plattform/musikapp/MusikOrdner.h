#pragma once

#include <filesystem>
#include <optional>

// The user's music folder (XDG_MUSIC_DIR, usually ~/Music): the library that
// desktop music players index. None when the desktop names none.
std::optional<std::filesystem::path> musikOrdner();
