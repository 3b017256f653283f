#pragma once

#include <optional>
#include <string>
#include <vector>

// Every sentence the DJ player may speak as a live announcement: about the
// DJ, the track playing now and the one coming next, each with four
// openings, in German or English. Pure; any thread.
struct SDJSpruch {
    // `dj` as typed (trimmed here); `jetzt`/`naechster` display names
    // ("Artist – Title" or a title alone). The English texts are chosen by
    // `englisch`, not through the text table.
    static std::vector<std::string> texte(const std::string& dj, const std::optional<std::string>& jetzt,
                                          const std::optional<std::string>& naechster, bool englisch);
};
