// drvtest-host.exe (drvtest-host32.exe in the 32-bit build): the component
// host on Windows. The bench starts it for one object and talks to it over
// the client end of a named pipe the bench made and opened, inherited under
// the handle value named by --channel; the host joins a single-threaded
// apartment, as the bench does, and creates the ProgID's in-process server
// here (CLSCTX_INPROC_SERVER), so that a server that crashes, exits or hangs
// ends this process, not the bench. It is also the bitness bridge: a 64-bit
// bench reaches a 32-bit DLL through the 32-bit host.
#include "automation/com/com_object_factory.h"
#include "automation/com/server_file.h"
#include "automation/error.h"
#include "host/host_server.h"
#include "host/windows/hidden_owner.h"
#include "platform/windows/windows_api.h"

#include <objbase.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

// The channel: the inherited client end of the bench's pipe, opened for
// overlapped use. Each read and write waits while it takes the thread's
// window messages: the thread is a single-threaded apartment, and once the
// bench hands its window the host's owner window (hidden_owner.h) is owned
// by it, so the bench's window thread sends that window messages (when it
// shows, activates or minimizes its window) and waits until they are taken.
// A host blocked in a plain read would hang the bench there.
class PipeChannel : public host::Channel {
public:
    explicit PipeChannel(HANDLE pipe) : pipe_(pipe), done_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
        if (done_ == nullptr) {
            throw automation::Error(automation::status::fail,
                                    "cannot make the channel's event: " +
                                        platform::windows::errorText(GetLastError()));
        }
    }
    ~PipeChannel() override { CloseHandle(done_); }
    PipeChannel(const PipeChannel&) = delete;
    PipeChannel& operator=(const PipeChannel&) = delete;

    bool read(unsigned char* out, std::size_t size, bool& atEnd) override {
        atEnd = false;
        std::size_t have = 0;
        while (have < size) {
            DWORD got = 0;
            const DWORD error = transfer(got, [&](OVERLAPPED* overlapped) {
                return ReadFile(pipe_, out + have, static_cast<DWORD>(size - have), nullptr, overlapped);
            });
            if (error != ERROR_SUCCESS) {
                atEnd = have == 0 && (error == ERROR_BROKEN_PIPE || error == ERROR_PIPE_NOT_CONNECTED);
                return false;
            }
            have += got;
        }
        return true;
    }

    bool write(const std::vector<unsigned char>& bytes) override {
        std::size_t sent = 0;
        while (sent < bytes.size()) {
            DWORD written = 0;
            const DWORD error = transfer(written, [&](OVERLAPPED* overlapped) {
                return WriteFile(pipe_, bytes.data() + sent, static_cast<DWORD>(bytes.size() - sent), nullptr,
                                 overlapped);
            });
            if (error != ERROR_SUCCESS) {
                return false;
            }
            sent += written;
        }
        return true;
    }

private:
    // Runs one overlapped operation to its end; ERROR_SUCCESS, or the
    // system's error.
    template <typename Start> DWORD transfer(DWORD& moved, Start start) {
        OVERLAPPED overlapped{};
        overlapped.hEvent = done_;
        if (!start(&overlapped) && GetLastError() != ERROR_IO_PENDING) {
            return GetLastError();
        }
        for (;;) {
            const DWORD ready =
                MsgWaitForMultipleObjectsEx(1, &done_, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
            if (ready == WAIT_OBJECT_0) {
                break;
            }
            if (ready == WAIT_OBJECT_0 + 1) {
                takeWindowMessages();
                continue;
            }
            const DWORD error = GetLastError();
            CancelIoEx(pipe_, &overlapped);
            GetOverlappedResult(pipe_, &overlapped, &moved, TRUE);
            return error;
        }
        return GetOverlappedResult(pipe_, &overlapped, &moved, FALSE) ? ERROR_SUCCESS : GetLastError();
    }

    // Messages sent from other threads are delivered inside PeekMessageW;
    // posted ones (a component's own timers and notices) are dispatched.
    static void takeWindowMessages() {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }

    HANDLE pipe_;
    HANDLE done_;
};

// The object from COM: the ProgID's in-process server, loaded here. A
// creation that names a module names a server file and the class it serves
// instead ("{CLSID}"), created with no registration (the bench's own
// emulator as a reference).
class ComSource : public host::ObjectSource {
public:
    std::unique_ptr<automation::Dispatch> create(const std::string& module,
                                                 const std::string& progId) override {
        if (!module.empty()) {
            return automation::com::createFromServerFile(std::filesystem::path(module), progId);
        }
        return factory_.create(progId);
    }
    std::vector<std::string> progIds(const std::string&) override {
        throw automation::Error(automation::status::fail,
                                "on Windows the component host creates objects by ProgID through COM; "
                                "it lists no modules");
    }

private:
    automation::com::ComObjectFactory factory_{CLSCTX_INPROC_SERVER};
};

// A crash inside the component ends the host at once with the exception's
// code as its exit code, which the bench reads ("exception 0xC0000005 (access
// violation)"): no error dialog, no debugger (Wine would start one).
LONG WINAPI endWithException(EXCEPTION_POINTERS* exception) {
    const DWORD code = exception != nullptr && exception->ExceptionRecord != nullptr
                           ? exception->ExceptionRecord->ExceptionCode
                           : 0xC0000001UL;
    std::fflush(stdout);
    std::fflush(stderr);
    TerminateProcess(GetCurrentProcess(), code);
    return EXCEPTION_EXECUTE_HANDLER;
}

} // namespace

int main(int argc, char* argv[]) {
    HANDLE channel = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--channel") == 0 && i + 1 < argc) {
            char* end = nullptr;
            const unsigned long long value = std::strtoull(argv[++i], &end, 10);
            if (end != nullptr && *end == '\0' && value != 0) {
                channel = reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(value));
            }
        } else if (std::strcmp(argv[i], "--memory-limit") == 0 && i + 1 < argc) {
            // The bench's job object holds the host to its memory limit.
            ++i;
        } else if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("drvtest-host %s (%d-bit)\n", DRVTEST_VERSION, static_cast<int>(sizeof(void*) * 8));
            return 0;
        } else {
            channel = nullptr;
            break;
        }
    }
    if (channel == nullptr || GetFileType(channel) != FILE_TYPE_PIPE) {
        std::fprintf(stderr,
                     "drvtest-host: the bench's component host; it is started by drvtest and drvtest-run\n"
                     "usage: drvtest-host --channel HANDLE (a pipe made by the bench)\n");
        return 2;
    }
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    SetUnhandledExceptionFilter(&endWithException);
    // A component's printf reaches the bench at once, also when it crashes
    // right after (the C runtime has no line buffering).
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    try {
        PipeChannel pipe(channel);
        ComSource com;
        host::HiddenOwnerWindow owner;
        return host::serve(pipe, com, owner);
    } catch (const automation::Error& e) {
        std::fprintf(stderr, "drvtest-host: %s\n", e.what());
        return 2;
    }
}
