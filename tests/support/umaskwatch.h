// A thread that makes files the plain way (open with O_CREAT, mode 0666)
// while it runs and counts those whose permissions are not what the
// process's umask of 027 gives them (0640): a look at whether code under
// test changes the umask of the whole process meanwhile.
#pragma once
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>

class UmaskWatch {
public:
    // Sets the umask to 027 and starts making and removing path.
    explicit UmaskWatch(std::string path) : m_path(std::move(path)), m_old(umask(027)) {
        m_thread = std::thread([this] {
            while (!m_done) {
                int fd = ::open(m_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
                if (fd < 0) continue;
                struct stat st{};
                if (fstat(fd, &st) == 0 && (st.st_mode & 07777) != 0640) ++m_wrong;
                ++m_made;
                ::close(fd);
                ::unlink(m_path.c_str());
            }
        });
    }
    ~UmaskWatch() { Stop(); }
    // Ends the thread and gives the umask back.
    void Stop() {
        if (!m_thread.joinable()) return;
        m_done = true;
        m_thread.join();
        umask(m_old);
    }
    int Made() const { return m_made; }
    int Wrong() const { return m_wrong; }

private:
    std::string m_path;
    mode_t m_old;
    std::atomic<bool> m_done{false};
    std::atomic<int> m_made{0}, m_wrong{0};
    std::thread m_thread;
};
