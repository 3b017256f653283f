#pragma once

// A private D-Bus daemon for one test program: no service activation, so
// only what the test itself puts on the bus answers. Its limits are those of
// the desktop's session bus (messages up to libdbus's 128 MiB). Stops with
// the object.
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

class PrivaterBus {
public:
    PrivaterBus() {
        const char* tmp = std::getenv("TMPDIR");
        konfig_ = std::string(tmp ? tmp : "/tmp") + "/privater-bus.conf";
        std::ofstream(konfig_)
            << R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=/tmp</listen>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
  <limit name="max_incoming_bytes">1000000000</limit>
  <limit name="max_outgoing_bytes">1000000000</limit>
  <limit name="max_message_size">1000000000</limit>
</busconfig>
)";
        // Our own child, so the test can end and reap it.
        int rohr[2];
        if (pipe(rohr) != 0) return;
        const std::string fd = std::to_string(rohr[1]);
        const std::string arg = "--config-file=" + konfig_;
        pid_ = fork();
        if (pid_ == 0) {
            close(rohr[0]);
            execlp("dbus-daemon", "dbus-daemon", arg.c_str(), "--nofork", "--nosyslog", "--print-address",
                   fd.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        close(rohr[1]);
        char c;
        while (read(rohr[0], &c, 1) == 1 && c != '\n')
            adresse_ += c;
        close(rohr[0]);
    }
    ~PrivaterBus() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    const std::string& adresse() const { return adresse_; }
    bool laeuft() const { return !adresse_.empty() && pid_ > 0; }

private:
    std::string konfig_;
    std::string adresse_;
    pid_t pid_ = 0;
};
