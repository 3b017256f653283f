#pragma once

// Whether an error on a PipeWire core says that its connection is gone, for
// every connection of this process to the server.

#include <cerrno>
#include <cstring>

// The library reports a broken socket as EPIPE when it sees the hang-up, but
// as the socket's own error when it was reading right then and the server had
// died with messages of ours unread (ECONNRESET); either way it has stopped
// listening on the socket, and nothing more comes from it. Its streams hear
// only of EPIPE, so the owner of the core must act on the others itself.
inline bool pwVerbindungWeg(int res, const char* meldung) {
    switch (-res) {
    case EPIPE:
    case ECONNRESET:
    case ECONNABORTED:
    case ENOTCONN:
    case ESHUTDOWN:
        return true;
    default:
        return meldung && std::strcmp(meldung, "connection error") == 0;
    }
}
