#pragma once

// When a connection of this process to the PipeWire server is gone or
// useless, for every connection it holds (the routes' and the outputs').

#include <pipewire/pipewire.h>
#include <spa/support/log.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <mutex>
#include <vector>

// Whether an error on a core says that its connection is gone. The library
// reports a broken socket as EPIPE when it sees the hang-up, but as the
// socket's own error when it was reading right then and the server had died
// with messages of ours unread (ECONNRESET); either way it has stopped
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

// The library keeps the memory it shares with the server by file number. A
// block that arrives under a number it still holds for another block (that
// number was closed behind its back and given out again) gets the old
// block's id: from then on the ids of that connection and the server's
// differ, every buffer the server hands over is refused and the links made
// from then on never start. The library only logs it, so its log is watched
// here, and the owner of that core is woken (on whatever thread logged it)
// to connect anew.
class PwSpeicherWacht {
public:
    static void beobachte(pw_core* core, void (*wecke)(void*, pw_core*), void* daten) {
        auto& z = zustand();
        std::call_once(z.einmal, [&z] {
            z.vorher = pw_log_get();
            z.eigenes.iface.type = SPA_TYPE_INTERFACE_Log;
            z.eigenes.iface.version = SPA_VERSION_LOG;
            z.eigenes.iface.cb.funcs = &methoden;
            z.eigenes.iface.cb.data = nullptr;
            z.eigenes.level = z.vorher ? z.vorher->level : SPA_LOG_LEVEL_WARN;
            z.stufe = pw_log_level;
            pw_log_set(&z.eigenes);
        });
        // Without PIPEWIRE_DEBUG the library reports not even errors, and
        // each new context sets the level from its configuration again; they
        // are looked at, but only passed on as asked for.
        if (pw_log_level < SPA_LOG_LEVEL_ERROR) pw_log_set_level(SPA_LOG_LEVEL_ERROR);
        std::lock_guard l(z.m);
        z.eintraege.push_back({core, wecke, daten});
    }
    static void vergiss(pw_core* core) {
        auto& z = zustand();
        std::lock_guard l(z.m);
        std::erase_if(z.eintraege, [core](const Eintrag& e) { return e.core == core; });
    }

private:
    struct Eintrag {
        pw_core* core;
        void (*wecke)(void*, pw_core*);
        void* daten;
    };
    struct Zustand {
        std::once_flag einmal;
        spa_log* vorher = nullptr;
        spa_log eigenes{};
        spa_log_level stufe = SPA_LOG_LEVEL_NONE;
        std::mutex m;
        std::vector<Eintrag> eintraege;
    };
    static Zustand& zustand() {
        static Zustand z;
        return z;
    }
    // "%p: invalid mem id %u, expected %u", the core first. Only errors are
    // looked at, so the real-time threads' own messages pass untouched.
    static void pruefe(spa_log_level stufe, const char* fmt, va_list args) {
        if (stufe != SPA_LOG_LEVEL_ERROR || !fmt || std::strncmp(fmt, "%p: invalid mem id", 18) != 0) return;
        va_list kopie;
        va_copy(kopie, args);
        auto* core = static_cast<pw_core*>(va_arg(kopie, void*));
        va_end(kopie);
        auto& z = zustand();
        std::lock_guard l(z.m);
        for (const auto& e : z.eintraege)
            if (e.core == core) e.wecke(e.daten, core);
    }
    static void logtv(void*, spa_log_level stufe, const spa_log_topic* thema, const char* datei, int zeile,
                      const char* funktion, const char* fmt, va_list args) {
        pruefe(stufe, fmt, args);
        auto* v = zustand().vorher;
        if (!v || stufe > zustand().stufe) return;
        // Straight to the methods: the level was checked by the caller, against ours.
        spa_interface_call(&v->iface, struct spa_log_methods, logtv, 1, stufe, thema, datei, zeile, funktion,
                           fmt, args);
    }
    static void logv(void* o, spa_log_level stufe, const char* datei, int zeile, const char* funktion,
                     const char* fmt, va_list args) {
        logtv(o, stufe, nullptr, datei, zeile, funktion, fmt, args);
    }
    static void log(void* o, spa_log_level stufe, const char* datei, int zeile, const char* funktion,
                    const char* fmt, ...) {
        va_list args;
        va_start(args, fmt);
        logtv(o, stufe, nullptr, datei, zeile, funktion, fmt, args);
        va_end(args);
    }
    static void logt(void* o, spa_log_level stufe, const spa_log_topic* thema, const char* datei, int zeile,
                     const char* funktion, const char* fmt, ...) {
        va_list args;
        va_start(args, fmt);
        logtv(o, stufe, thema, datei, zeile, funktion, fmt, args);
        va_end(args);
    }
    static void themaAnlegen(void*, spa_log_topic* thema) {
        if (auto* v = zustand().vorher)
            spa_interface_call(&v->iface, struct spa_log_methods, topic_init, 1, thema);
    }
    static constexpr spa_log_methods methoden = {
        SPA_VERSION_LOG_METHODS, log, logv, logt, logtv, themaAnlegen};
};
