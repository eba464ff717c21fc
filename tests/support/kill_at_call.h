#pragma once

// A kill -9 at an exact instant of a program's file work: the work runs in a child process whose system
// calls of a given set are held by a seccomp filter and reported to this process (user notification), which
// lets each one run until the n-th, and kills the child with SIGKILL while that one waits, before it runs. So
// a test can kill the work once at every file call it makes, in turn: what a killed editor leaves at each
// step. Linux only (seccomp user notification with CONTINUE, 5.5 and later); Qt-free and header-only.
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace test_tools {

// The calls that make, write, name, move and remove files.
inline const std::vector<int>& fileCalls() {
    static const std::vector<int> calls{
        SYS_open,     SYS_openat, SYS_creat,   SYS_write,  SYS_pwrite64,  SYS_fsync,           SYS_fdatasync,
        SYS_close,    SYS_link,   SYS_linkat,  SYS_rename, SYS_renameat,  SYS_renameat2,       SYS_unlink,
        SYS_unlinkat, SYS_mkdir,  SYS_mkdirat, SYS_fchmod, SYS_ftruncate, SYS_copy_file_range, SYS_sendfile};
    return calls;
}

enum class CallKill {
    Killed,    // the child was killed at its n-th call of the set
    Finished,  // the work ended before its n-th call: n is past its last
    Failed,    // no child, no filter (the reason in *why)
};

namespace detail {

inline bool sendFd(int socket, int fd) {
    char byte = 0;
    iovec data{&byte, 1};
    char control[CMSG_SPACE(sizeof(int))] = {};
    msghdr message{};
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    cmsghdr* header = CMSG_FIRSTHDR(&message);
    header->cmsg_level = SOL_SOCKET;
    header->cmsg_type = SCM_RIGHTS;
    header->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(header), &fd, sizeof(int));
    return ::sendmsg(socket, &message, 0) == 1;
}

inline int receiveFd(int socket) {
    char byte = 0;
    iovec data{&byte, 1};
    char control[CMSG_SPACE(sizeof(int))] = {};
    msghdr message{};
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    if (::recvmsg(socket, &message, 0) != 1) return -1;
    cmsghdr* header = CMSG_FIRSTHDR(&message);
    if (header == nullptr || header->cmsg_type != SCM_RIGHTS) return -1;
    int fd = -1;
    std::memcpy(&fd, CMSG_DATA(header), sizeof(int));
    return fd;
}

// Holds every call of the set for the listener; lets everything else through.
inline int installFilter(const std::vector<int>& calls) {
    std::vector<sock_filter> program;
    program.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)));
    program.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0));
    program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    program.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)));
    for (const int call : calls) {
        program.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<unsigned>(call), 0, 1));
        program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_USER_NOTIF));
    }
    program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    sock_fprog filter{static_cast<unsigned short>(program.size()), program.data()};
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return -1;
    return static_cast<int>(
        ::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, SECCOMP_FILTER_FLAG_NEW_LISTENER, &filter));
}

}  // namespace detail

// Runs work in a child process and kills it at its n-th call (from 1) of any call in `calls`, before that
// call runs. The child runs nothing but work (then _exit(0)); it must not rely on other threads of this
// process, which it does not have.
inline CallKill killAtCall(const std::vector<int>& calls, int n, const std::function<void()>& work,
                           std::string* why = nullptr) {
    const auto fail = [why](const char* what) {
        if (why != nullptr) *why = std::string(what) + ": " + std::strerror(errno);
        return CallKill::Failed;
    };
    int sockets[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets) != 0) return fail("socketpair");
    const pid_t child = ::fork();
    if (child < 0) return fail("fork");
    if (child == 0) {
        ::close(sockets[0]);
        const int listener = detail::installFilter(calls);
        // The listener goes to the parent. The child keeps its copy: closing it would be a call of the set.
        if (listener < 0 || !detail::sendFd(sockets[1], listener)) ::_exit(90);
        work();
        ::_exit(0);
    }
    ::close(sockets[1]);
    const int listener = detail::receiveFd(sockets[0]);
    ::close(sockets[0]);
    CallKill outcome = CallKill::Finished;
    if (listener < 0) {
        ::kill(child, SIGKILL);
        outcome = fail("seccomp user notification");
    }
    for (int seen = 0; listener >= 0;) {
        pollfd waiting{listener, POLLIN, 0};
        if (::poll(&waiting, 1, -1) < 0 && errno == EINTR) continue;
        if ((waiting.revents & POLLIN) == 0) break;  // the child has ended: no task left under the filter
        seccomp_notif request{};
        if (::ioctl(listener, SECCOMP_IOCTL_NOTIF_RECV, &request) != 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (++seen == n) {
            ::kill(child, SIGKILL);
            outcome = CallKill::Killed;
            break;
        }
        seccomp_notif_resp response{};
        response.id = request.id;
        response.flags = SECCOMP_USER_NOTIF_FLAG_CONTINUE;
        ::ioctl(listener, SECCOMP_IOCTL_NOTIF_SEND, &response);  // fails only when the child has gone
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    if (listener >= 0) ::close(listener);
    if (outcome == CallKill::Finished && (!WIFEXITED(status) || WEXITSTATUS(status) != 0)) {
        errno = 0;
        return fail(WIFEXITED(status) && WEXITSTATUS(status) == 90 ? "no seccomp filter"
                                                                   : "the work did not end well");
    }
    return outcome;
}

}  // namespace test_tools
