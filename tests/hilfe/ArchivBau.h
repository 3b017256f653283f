/*
 * Writes and reads whole files and builds ZIP archives through libarchive. An archive is described
 * as a list of Eintrag values, which a test writes by hand or gets from ordnerEintraege(), which
 * walks a real folder and loads each file's bytes into memory. zip() then writes the list in its
 * given order with the names unchanged, and zipOrdner() joins the two steps.
 */
#pragma once

// Files and ZIP archives for tests, also hostile ones (links, hard links,
// odd permissions).

#include <archive.h>
#include <archive_entry.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace archivbau {

namespace fs = std::filesystem;

inline void schreibe(const fs::path& datei, std::string_view inhalt, fs::perms rechte = fs::perms::unknown) {
    fs::create_directories(datei.parent_path());
    std::ofstream(datei, std::ios::binary) << inhalt;
    // Done last, when the temporary stream above is already closed, so a mode without write
    // permission does not hinder the writing. The default, unknown, leaves the mode as created.
    if (rechte != fs::perms::unknown) fs::permissions(datei, rechte);
}

// A file that cannot be opened gives an empty string, the same as an empty file.
inline std::string lies(const fs::path& datei) {
    std::ifstream ein(datei, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(ein), {});
}

// One archive entry; `verweis` makes a symbolic link, `hart` a hard link.
struct Eintrag {
    // Designated initialisers must follow the order of these fields, so moving one breaks callers
    // that name several.
    std::string name{};
    std::string inhalt{};
    std::string verweis{};
    std::string hart{};
    bool ordner = false;
    // Applies to regular files and hard links only; zip() gives folders 0755 and symbolic links
    // 0777.
    int rechte = 0644;
};

inline void zip(const fs::path& datei, const std::vector<Eintrag>& eintraege) {
    archive* a = archive_write_new();
    archive_write_set_format_zip(a);
    archive_write_open_filename(a, datei.c_str());
    for (const auto& e : eintraege) {
        archive_entry* en = archive_entry_new();
        archive_entry_set_pathname(en, e.name.c_str());
        // The first match decides: ordner wins over verweis, and hart counts only when neither is
        // set.
        if (e.ordner) {
            archive_entry_set_filetype(en, AE_IFDIR);
            archive_entry_set_perm(en, 0755);
        } else if (!e.verweis.empty()) {
            archive_entry_set_filetype(en, AE_IFLNK);
            archive_entry_set_symlink(en, e.verweis.c_str());
            archive_entry_set_perm(en, 0777);
        } else {
            archive_entry_set_filetype(en, AE_IFREG);
            archive_entry_set_perm(en, e.rechte);
            if (!e.hart.empty()) archive_entry_set_hardlink(en, e.hart.c_str());
            archive_entry_set_size(en, static_cast<la_int64_t>(e.inhalt.size()));
        }
        archive_write_header(a, en);
        if (!e.inhalt.empty()) archive_write_data(a, e.inhalt.data(), e.inhalt.size());
        archive_entry_free(en);
    }
    archive_write_close(a);
    archive_write_free(a);
}

// The entries of a folder under the top-level name `oben`.
inline std::vector<Eintrag> ordnerEintraege(const fs::path& ordner, const std::string& oben = "Kalvero") {
    std::vector<Eintrag> e{{.name = oben + "/", .ordner = true}};
    for (auto it = fs::recursive_directory_iterator(ordner); it != fs::recursive_directory_iterator(); ++it) {
        // With the default top name, a/b.txt inside the folder becomes Kalvero/a/b.txt, and the
        // subfolder a becomes Kalvero/a/.
        const auto rel = oben + "/" + it->path().lexically_relative(ordner).generic_string();
        // Links are followed here and below, so a link to a file is packed as a regular file with
        // its target's content and mode.
        if (it->is_directory())
            e.push_back({.name = rel + "/", .ordner = true});
        else
            e.push_back({.name = rel,
                         .inhalt = lies(it->path()),
                         .rechte = static_cast<int>(fs::status(it->path()).permissions() & fs::perms::mask)});
    }
    return e;
}

// Packs a folder under the top-level name `oben`.
inline void zipOrdner(const fs::path& datei, const fs::path& ordner, const std::string& oben = "Kalvero") {
    // The folder is read completely before zip() opens the target.
    zip(datei, ordnerEintraege(ordner, oben));
}

} // namespace archivbau
