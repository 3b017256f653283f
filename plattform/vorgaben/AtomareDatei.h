#pragma once

#include <filesystem>
#include <string_view>

// Replaces a file's content in one step: the bytes go to a temporary file in
// the same folder (mode 0600), are flushed to disk, and the temporary file is
// renamed over the target. The target then holds either the old or the new
// content, never a mix. Creates missing parent folders. False on any failure
// (the target is then unchanged and no temporary file remains).
bool atomarSchreiben(const std::filesystem::path& ziel, std::string_view bytes);
