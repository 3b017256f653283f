#include "plattform/vorgaben/AtomareDatei.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace fs = std::filesystem;

bool atomarSchreiben(const fs::path& ziel, std::string_view bytes) {
    std::error_code fehler;
    fs::create_directories(ziel.parent_path(), fehler);
    std::string vorlage = (ziel.parent_path() / ("." + ziel.filename().string() + ".XXXXXX")).string();
    const int fd = mkstemp(vorlage.data());
    if (fd < 0) return false;
    bool gut = true;
    std::size_t geschrieben = 0;
    while (gut && geschrieben < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + geschrieben, bytes.size() - geschrieben);
        if (n < 0)
            gut = false;
        else
            geschrieben += static_cast<std::size_t>(n);
    }
    gut = gut && ::fchmod(fd, 0600) == 0 && ::fsync(fd) == 0;
    gut = ::close(fd) == 0 && gut;
    if (gut) gut = std::rename(vorlage.c_str(), ziel.c_str()) == 0;
    if (!gut) ::unlink(vorlage.c_str());
    return gut;
}
