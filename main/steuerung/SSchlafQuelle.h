#pragma once

#include <functional>

// Tells when the computer goes to sleep and when it wakes up again. The
// callbacks run on the main thread.
class SSchlafQuelle {
public:
    virtual ~SSchlafQuelle() = default;
    virtual void beobachte(std::function<void()> schlaeftEin, std::function<void()> wachtAuf) = 0;
};
