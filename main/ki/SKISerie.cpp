#include "main/ki/SKISerie.h"

#include <algorithm>
#include <future>

#include <pthread.h>

SKISerie::SKISerie(std::string name, Uhr uhr, std::function<void()> wache)
    : name_(std::move(name)), uhr_(std::move(uhr)), wache_(std::move(wache)) {
    faden_ = std::thread([this] { lauf(); });
    // Thread names are at most 15 characters.
    pthread_setname_np(faden_.native_handle(), name_.substr(0, 15).c_str());
}

SKISerie::~SKISerie() {
    {
        std::lock_guard g(m_);
        ende_ = true;
    }
    cv_.notify_all();
    if (faden_.joinable()) faden_.join();
}

void SKISerie::post(std::function<void()> aufgabe) {
    {
        std::lock_guard g(m_);
        bereit_.push_back(std::move(aufgabe));
    }
    cv_.notify_all();
}

SKISerie::Marke SKISerie::nach(std::chrono::nanoseconds verzug, std::function<void()> aufgabe) {
    auto marke = std::make_shared<std::atomic<bool>>(false);
    {
        std::lock_guard g(m_);
        spaeter_.push_back({jetzt() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(verzug),
                            nr_++, marke, std::move(aufgabe)});
    }
    cv_.notify_all();
    return marke;
}

void SKISerie::sync(std::function<void()> aufgabe) {
    if (aufDerSerie()) {
        aufgabe();
        return;
    }
    std::promise<void> fertig;
    auto f = fertig.get_future();
    post([&] {
        aufgabe();
        fertig.set_value();
    });
    f.wait();
}

void SKISerie::leeren() {
    std::unique_lock l(m_);
    leerCv_.wait(l, [this] { return ende_ || (bereit_.empty() && !beschaeftigt_); });
}

void SKISerie::wecken() {
    cv_.notify_all();
}

void SKISerie::lauf() {
    std::unique_lock l(m_);
    for (;;) {
        // Delayed tasks whose time has come join the ready ones, oldest first.
        const auto t = jetzt();
        std::sort(spaeter_.begin(), spaeter_.end(), [](const Spaeter& a, const Spaeter& b) {
            return a.wann < b.wann || (a.wann == b.wann && a.nr < b.nr);
        });
        while (!spaeter_.empty() && spaeter_.front().wann <= t) {
            auto s = std::move(spaeter_.front());
            spaeter_.erase(spaeter_.begin());
            if (!s.marke->load()) bereit_.push_back(std::move(s.aufgabe));
        }
        if (!bereit_.empty()) {
            auto a = std::move(bereit_.front());
            bereit_.pop_front();
            beschaeftigt_ = true;
            l.unlock();
            a();
            a = nullptr; // captured state dies off the lock
            l.lock();
            beschaeftigt_ = false;
            continue;
        }
        if (ende_) {
            leerCv_.notify_all();
            break;
        }
        if (wache_) {
            beschaeftigt_ = true;
            l.unlock();
            wache_();
            l.lock();
            beschaeftigt_ = false;
            if (!bereit_.empty()) continue;
        }
        leerCv_.notify_all();
        if (spaeter_.empty() && !wache_) {
            cv_.wait(l);
        } else {
            // A stepped clock wakes the queue itself; the cap keeps it looking.
            const auto rest = spaeter_.empty()
                                  ? std::chrono::steady_clock::duration(std::chrono::milliseconds(250))
                                  : spaeter_.front().wann - jetzt();
            cv_.wait_for(l, std::clamp(rest, std::chrono::steady_clock::duration(0),
                                       std::chrono::steady_clock::duration(std::chrono::milliseconds(250))));
        }
    }
}
