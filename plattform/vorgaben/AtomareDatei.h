#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string_view>

// Replaces a file's content in one step: the bytes go to a temporary file in
// the same folder (mode 0600), are flushed to disk, and the temporary file is
// renamed over the target. The target then holds either the old or the new
// content, never a mix. Creates missing parent folders. False on any failure
// (the target is then unchanged and no temporary file remains).
bool atomarSchreiben(const std::filesystem::path& ziel, std::string_view bytes);

// The same for a file the user may have made a link or made read-only: a
// link is followed to its final target, and the temporary file goes beside
// that target and replaces it, so the link stays and the file it names is
// updated. A target without its owner's write bit is left as it is. 0 on
// success, else the errno of the failing step (EACCES for a read-only
// target, ELOOP for a link chain that does not end).
int atomarErsetzen(const std::filesystem::path& ziel, std::string_view bytes);

// The file a path finally names: links followed (a relative link from its
// own folder), at most 40 of them; the path itself when it is no link or
// does not exist. None when the chain does not end.
std::optional<std::filesystem::path> linkZiel(const std::filesystem::path& pfad);

// Opens a report in a folder others may write to (the shared temp folder):
// never through a link, only a regular file of this user, mode 0600; a new
// report is emptied only once that is sure. A descriptor to write to, or -1.
int berichtOeffnen(const std::filesystem::path& datei, bool anhaengen);

// Removes what interrupted atomic writes left behind in a folder and its
// subfolders (at most `tiefe` levels down, links not followed): regular
// files of ours named like atomarSchreiben's temporary files
// (".<name>.XXXXXX"), mode 0600 and untouched for `alter`, so a write that
// another process of ours is doing right now is never hit. Returns how many
// were removed. With `nurFuer`, only what writes to that file name left
// (for a folder that is not ours, where a link's target lives).
std::size_t tempResteEntfernen(const std::filesystem::path& ordner, int tiefe = 0,
                               std::chrono::seconds alter = std::chrono::seconds(60),
                               std::string_view nurFuer = {});
// True for a file name of that form.
bool istTempRest(std::string_view name);

// Renames a file that could not be read out of the way of the next write:
// to "<name>.defekt-<yyyy-MM-dd_HH-mm-ss>" beside it (with "-2", "-3" … when
// that name is taken, so an earlier set-aside file is never replaced).
// Returns the new path, or none when the file could not be moved.
std::optional<std::filesystem::path> beiseiteLegen(const std::filesystem::path& datei);
