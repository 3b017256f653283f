// The program starts with no display and no PipeWire and ends cleanly on
// SIGTERM, as it does at logout.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

TEST(SoundAppStart, RunsWithoutDisplayOrPipeWireAndQuitsOnSigterm) {
    const char* programm = std::getenv("KALVERO_PROGRAMM");
    ASSERT_NE(programm, nullptr);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        unsetenv("QT_QPA_PLATFORM");
        setenv("XDG_RUNTIME_DIR", std::getenv("TMPDIR"), 1); // no PipeWire socket there
        unsetenv("PIPEWIRE_RUNTIME_DIR");
        execl(programm, programm, static_cast<char*>(nullptr));
        _exit(127);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, WNOHANG), 0) << "kalvero endete von selbst";
    kill(pid, SIGTERM);
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}
