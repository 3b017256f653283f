/*
 * Unpacks a ZIP archive through libarchive in one pass, each entry being checked before its header
 * is written to disk. Names and link targets are first judged as text, by splitting them at "/"
 * and counting depth. Links are then also collected in a map and walked through one another, since
 * two links that look harmless alone can lead out together. The same two link checks serve a
 * folder already on disk, where the map is filled from the directory tree instead. The text check
 * has to come first, because it guarantees the relative, non-empty names that the later steps
 * build on.
 */
#include "plattform/archiv/SEntpacker.h"

#include <algorithm>

#include <archive.h>
#include <archive_entry.h>

#include <deque>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

namespace {

// The name's pieces between "/", without empty and "." pieces; none for a
// ".." piece.
std::optional<std::vector<std::string_view>> stuecke(std::string_view name) {
    // The pieces are views into `name`, so the caller's string must outlive them. "a//./b/" gives
    // "a" and "b"; an empty name gives an empty list, which is not the same as the nullopt for
    // "..".
    std::vector<std::string_view> teile;
    std::size_t start = 0;
    // `<=` lets a name ending in "/" run one last round with an empty piece, which is dropped
    // below.
    while (start <= name.size()) {
        const auto strich = name.find('/', start);
        const auto t =
            name.substr(start, strich == std::string_view::npos ? std::string_view::npos : strich - start);
        if (t == "..") return std::nullopt;
        if (!t.empty() && t != ".") teile.push_back(t);
        if (strich == std::string_view::npos) break;
        start = strich + 1;
    }
    return teile;
}

// Builds the form in which links are looked up, {"a", "b"} giving "a/b", so the keys of a Verweise
// map must be written the same way.
std::string verbunden(const std::vector<std::string>& teile) {
    std::string s;
    for (const auto& t : teile)
        s += (s.empty() ? "" : "/") + t;
    return s;
}

// The folder the link `name` leads to, walked through every link of the
// archive; false when the walk leaves the folder or loops.
bool aufgeloestInnen(const std::string& name, const SEntpacker::Verweise& verweise) {
    // As the kernel allows: a walk that takes more links than this fails.
    constexpr int hoechstensSchritte = 40;
    int schritte = 0;
    std::vector<std::string> ort; // the real folders reached so far
    const auto teile = stuecke(name);
    if (!teile) return false;
    // Copied into strings because targets of other links are mixed in later.
    std::deque<std::string> offen(teile->begin(), teile->end());
    while (!offen.empty()) {
        const std::string t = std::move(offen.front());
        offen.pop_front();
        if (t.empty() || t == ".") continue;
        if (t == "..") {
            // Going up from the top is the moment the walk leaves the folder. With `d -> .` and `e
            // -> d/..`, e is replaced by "d", ".."; d by "."; then ".." meets an empty `ort` and
            // the link is refused.
            if (ort.empty()) return false;
            ort.pop_back();
            continue;
        }
        ort.push_back(t);
        const auto v = verweise.find(verbunden(ort));
        // A path that is not in the map counts as an ordinary folder or file and stays in `ort`.
        if (v == verweise.end()) continue;
        // The 41st link ends the walk, which is also how a loop such as `a -> a` comes to an end.
        if (++schritte > hoechstensSchritte || v->second.empty() || v->second.front() == '/') return false;
        ort.pop_back();
        // The link's target replaces it, read from the link's own folder.
        std::vector<std::string> ziel;
        std::size_t start = 0;
        // Split here rather than with stuecke(), which would reject the ".." pieces that a target
        // may rightly contain.
        while (start <= v->second.size()) {
            const auto strich = v->second.find('/', start);
            ziel.emplace_back(
                v->second.substr(start, strich == std::string::npos ? std::string::npos : strich - start));
            if (strich == std::string::npos) break;
            start = strich + 1;
        }
        // Put in front so that the target is walked before the rest of the path: with b -> x/y,
        // the walk of "b/c" goes on with x, y, c.
        offen.insert(offen.begin(), ziel.begin(), ziel.end());
    }
    return true;
}

void setze(std::string* grund, std::string text) {
    if (grund) *grund = std::move(text);
}

} // namespace

std::uintmax_t SEntpacker::hoechstensAusgepackt(std::uintmax_t bytes) {
    // The limit is divided instead of the product being tested, as the multiplication itself could
    // wrap around. 100 bytes give 300.
    constexpr std::uintmax_t faktor = 3;
    const std::uintmax_t grenze = std::numeric_limits<std::uintmax_t>::max();
    return bytes > grenze / faktor ? grenze : bytes * faktor;
}

bool SEntpacker::verweiseInnen(const std::filesystem::path& ordner) {
    namespace fs = std::filesystem;
    Verweise verweise;
    std::error_code fehler;
    // Without the follow option the iterator does not descend into linked folders, so links are
    // met as entries of their own.
    fs::recursive_directory_iterator it(ordner, fs::directory_options::none, fehler);
    if (fehler) return false;
    for (const fs::recursive_directory_iterator ende; it != ende; it.increment(fehler)) {
        if (fehler) return false;
        if (!it->is_symlink(fehler)) continue;
        const auto ziel = fs::read_symlink(it->path(), fehler);
        if (fehler) return false;
        const std::string name = it->path().lexically_relative(ordner).generic_string();
        if (!verweisSicher(name, ziel.string())) return false;
        verweise[name] = ziel.string();
    }
    // Checked together only after the walk, because a link may lead through one that is found
    // later.
    return verweiseSicher(verweise);
}

bool SEntpacker::nameSicher(std::string_view name) {
    // A NUL would cut the name short once it is handed on as a C string.
    if (name.empty() || name.front() == '/' || name.find('\\') != std::string_view::npos ||
        name.find('\0') != std::string_view::npos)
        return false;
    const auto t = stuecke(name);
    // Names such as "." or "./" have no pieces left; they would mean the target folder itself and
    // are refused.
    return t && !t->empty();
}

bool SEntpacker::verweisSicher(std::string_view name, std::string_view ziel) {
    // nameSicher() also makes the next two steps valid: stuecke() then has a value and at least
    // one piece to remove.
    if (ziel.empty() || ziel.front() == '/' || !nameSicher(name)) return false;
    // Walk from the link's folder; the depth must never drop below the top.
    auto ort = *stuecke(name);
    ort.pop_back();
    long tiefe = static_cast<long>(ort.size());
    std::size_t start = 0;
    while (start <= ziel.size()) {
        const auto strich = ziel.find('/', start);
        const auto t =
            ziel.substr(start, strich == std::string_view::npos ? std::string_view::npos : strich - start);
        if (t == "..") {
            // For a link "a/b" the depth starts at 1: "../x" goes 0, 1 and passes, "../../x"
            // reaches -1 and is refused, even if later pieces would lead back in.
            if (--tiefe < 0) return false;
        } else if (!t.empty() && t != ".") {
            ++tiefe;
        }
        if (strich == std::string_view::npos) break;
        start = strich + 1;
    }
    return true;
}

bool SEntpacker::verweiseSicher(const Verweise& verweise) {
    // The map must be complete for the answer to hold, since a link missing from it is walked as a
    // plain folder. An empty map passes.
    for (const auto& [name, ziel] : verweise)
        if (!aufgeloestInnen(name, verweise)) return false;
    return true;
}

bool SEntpacker::entpacken(const std::filesystem::path& archiv, const std::filesystem::path& ziel,
                           std::string* grund, std::optional<std::uintmax_t> hoechstens) {
    std::unique_ptr<archive, decltype(&archive_read_free)> lesen(archive_read_new(), archive_read_free);
    std::unique_ptr<archive, decltype(&archive_write_free)> schreiben(archive_write_disk_new(),
                                                                      archive_write_free);
    if (!lesen || !schreiben) return false;
    archive_read_support_format_zip(lesen.get());
    archive_read_support_filter_none(lesen.get());
    // The option against absolute paths is left out on purpose, as entries get absolute names
    // below. PERM applies the entry's mode without the umask, which is why the mode is masked
    // before writing.
    archive_write_disk_set_options(
        schreiben.get(), ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_PERM | ARCHIVE_EXTRACT_SECURE_NODOTDOT |
                             ARCHIVE_EXTRACT_SECURE_SYMLINKS | ARCHIVE_EXTRACT_NO_OVERWRITE);
    if (archive_read_open_filename(lesen.get(), archiv.c_str(), 1 << 16) != ARCHIVE_OK) {
        setze(grund, "Archiv nicht lesbar");
        return false;
    }
    std::error_code fehler;
    // A failure here shows up at canonical(), which sets `fehler` anew and fails when the folder
    // does not exist.
    std::filesystem::create_directories(ziel, fehler);
    // Entries are written by absolute name below the resolved folder, so that
    // no link in the folder's own path trips the "never through a link" rule
    // that keeps entries from writing through links the archive made.
    const auto basis = std::filesystem::canonical(ziel, fehler);
    if (fehler) {
        setze(grund, "Zielordner fehlt");
        return false;
    }
    Verweise verweise;
    archive_entry* eintrag = nullptr;
    // Both totals run over the whole archive, not per entry, so many small files reach the limit
    // as well.
    std::uintmax_t geschrieben = 0, angesagt = 0;
    int r;
    // Anything but ARCHIVE_OK ends the loop, a warning included, and after it only ARCHIVE_EOF
    // counts as a proper end.
    while ((r = archive_read_next_header(lesen.get(), &eintrag)) == ARCHIVE_OK) {
        const char* roh = archive_entry_pathname(eintrag);
        // A missing name becomes "" and is refused by nameSicher().
        const std::string name = roh ? roh : "";
        if (!nameSicher(name)) {
            setze(grund, "unsicherer Name: " + name);
            return false;
        }
        const auto art = archive_entry_filetype(eintrag);
        // libarchive keeps the hard link target apart from the file type, so the type check
        // further down would not notice it.
        if (archive_entry_hardlink(eintrag)) {
            setze(grund, "harter Verweis: " + name);
            return false;
        }
        if (art == AE_IFLNK) {
            const char* z = archive_entry_symlink(eintrag);
            if (!z || !verweisSicher(name, z)) {
                setze(grund, "Verweis nach außen: " + name);
                return false;
            }
            // Every link is checked again with the new one, whichever came
            // first: a later link can turn an earlier one outwards.
            const auto teile = stuecke(name); // the name was checked above
            // The key is normalised, "./a//b" becoming "a/b", or the walk would not find this
            // link.
            verweise[verbunden({teile->begin(), teile->end()})] = z;
            if (!verweiseSicher(verweise)) {
                setze(grund, "Verweis nach außen: " + name);
                return false;
            }
        } else if (art != AE_IFREG && art != AE_IFDIR) {
            setze(grund, "besondere Datei: " + name);
            return false;
        }
        // The size an entry claims counts too: the disk writer would stretch
        // the file to it.
        if (hoechstens && art == AE_IFREG && archive_entry_size_is_set(eintrag)) {
            // A negative size is raised to 0, since the cast would turn it into a huge number.
            angesagt += static_cast<std::uintmax_t>(std::max<la_int64_t>(0, archive_entry_size(eintrag)));
            if (angesagt > *hoechstens) {
                setze(grund, "zu groß ausgepackt: " + name);
                return false;
            }
        }
        // `name` must be relative here: joining an absolute one would discard `basis`.
        archive_entry_set_pathname(eintrag, (basis / name).c_str());
        // Drops set-id and sticky bits and write access for group and others: 04777 becomes 0755,
        // 0666 becomes 0644.
        archive_entry_set_perm(eintrag, archive_entry_perm(eintrag) & 0755);
        if (archive_write_header(schreiben.get(), eintrag) != ARCHIVE_OK) {
            setze(grund,
                  archive_error_string(schreiben.get()) ? archive_error_string(schreiben.get()) : name);
            return false;
        }
        if (art == AE_IFREG) {
            const void* block = nullptr;
            size_t groesse = 0;
            la_int64_t versatz = 0;
            int b;
            while ((b = archive_read_data_block(lesen.get(), &block, &groesse, &versatz)) == ARCHIVE_OK) {
                // Counted as it comes, whatever sizes the archive claims.
                geschrieben += groesse;
                if (hoechstens && geschrieben > *hoechstens) {
                    setze(grund, "zu groß ausgepackt: " + name);
                    return false;
                }
                // The offset is passed along so that gaps between blocks keep their place in the
                // file.
                if (archive_write_data_block(schreiben.get(), block, groesse, versatz) != ARCHIVE_OK) {
                    setze(grund, "Schreibfehler: " + name);
                    return false;
                }
            }
            if (b != ARCHIVE_EOF) {
                setze(grund, "Lesefehler: " + name);
                return false;
            }
        }
        if (archive_write_finish_entry(schreiben.get()) != ARCHIVE_OK) {
            setze(grund, "Schreibfehler: " + name);
            return false;
        }
    }
    if (r != ARCHIVE_EOF) {
        setze(grund, "Archiv beschädigt");
        return false;
    }
    // libarchive puts off some folder permissions and times until closing, so the result of this
    // call is part of the success.
    return archive_write_close(schreiben.get()) == ARCHIVE_OK;
}
