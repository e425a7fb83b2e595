// The component host's process on Windows: CreateProcessW with an explicit
// list of inherited handles, in a job that ends it with the bench.
#include "platform/child_process.h"

#include "platform/system_error.h"
#include "platform/windows/windows_api.h"

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <limits>
#include <memory>

namespace platform {

namespace {

// One argument quoted as CommandLineToArgvW reads it back.
void appendQuoted(std::wstring& line, const std::wstring& argument) {
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        line += argument;
        return;
    }
    line += L'"';
    for (auto it = argument.begin();; ++it) {
        std::size_t backslashes = 0;
        while (it != argument.end() && *it == L'\\') {
            ++it;
            ++backslashes;
        }
        if (it == argument.end()) {
            line.append(backslashes * 2, L'\\');
            break;
        }
        if (*it == L'"') {
            line.append(backslashes * 2 + 1, L'\\');
        } else {
            line.append(backslashes, L'\\');
        }
        line += *it;
    }
    line += L'"';
}

struct AttributeList {
    std::unique_ptr<unsigned char[]> storage;
    LPPROC_THREAD_ATTRIBUTE_LIST list = nullptr;
    ~AttributeList() {
        if (list != nullptr) {
            DeleteProcThreadAttributeList(list);
        }
    }
};

using windows::errorText;
using windows::wide;

HANDLE handleOf(NativeHandle handle) {
    return reinterpret_cast<HANDLE>(handle);
}

} // namespace

struct ChildProcess::State {
    // Ends every process left in the job.
    void endJob();

    UniqueHandle process;
    UniqueHandle job;
    std::optional<unsigned long> status;
};

bool childLinesEndInCarriageReturn() {
    return true;
}

std::string childChannelName(NativeHandle channel) {
    return std::to_string(static_cast<unsigned long long>(static_cast<std::uintptr_t>(channel)));
}

std::string signalName(int signal) {
    return "signal " + std::to_string(signal);
}

std::string describeEnding(ExitStatus status) {
    const auto exitCode = static_cast<unsigned long>(status);
    // Exit codes of the form 0xC....... are the exceptions that ended a
    // process (the host's own filter passes them on as its exit code).
    if ((exitCode & 0xF0000000UL) == 0xC0000000UL) {
        char hex[16];
        std::snprintf(hex, sizeof hex, "0x%08lX", exitCode);
        std::string name;
        switch (exitCode) {
        case 0xC0000005UL:
            name = "access violation";
            break;
        case 0xC000001DUL:
            name = "illegal instruction";
            break;
        case 0xC0000094UL:
            name = "integer division by zero";
            break;
        case 0xC00000FDUL:
            name = "stack overflow";
            break;
        case 0xC0000409UL:
            name = "stack buffer overrun";
            break;
        case 0xC0000374UL:
            name = "heap corruption";
            break;
        case 0xC000013AUL:
            name = "ended by Ctrl+C";
            break;
        default:
            break;
        }
        return "exception " + std::string(hex) + (name.empty() ? "" : " (" + name + ")");
    }
    return "it exited with status " + std::to_string(exitCode);
}

ChildProcess::ChildProcess(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                           Setup setup)
    : state_(std::make_unique<State>()) {
    const std::uint64_t memoryLimit = setup.memoryLimit;
    const std::wstring file = program.wstring();
    std::wstring line;
    appendQuoted(line, file);
    for (const auto& argument : arguments) {
        line += L' ';
        appendQuoted(line, wide(argument));
    }

    // Only these two handles reach the child, whatever else is inheritable.
    HANDLE inherited[2] = {handleOf(setup.channel), handleOf(setup.output)};
    AttributeList attributes;
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    attributes.storage = std::make_unique<unsigned char[]>(size);
    auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributes.storage.get());
    if (!InitializeProcThreadAttributeList(list, 1, 0, &size)) {
        throw Failure("cannot prepare " + setup.role + "'s start: " + errorText(GetLastError()));
    }
    attributes.list = list;
    if (!UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited, sizeof inherited,
                                   nullptr, nullptr)) {
        throw Failure("cannot prepare " + setup.role + "'s start: " + errorText(GetLastError()));
    }

    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = nullptr;
    startup.StartupInfo.hStdOutput = handleOf(setup.output);
    startup.StartupInfo.hStdError = handleOf(setup.output);
    startup.lpAttributeList = list;

    // The job ends the host and whatever it started when the bench goes,
    // however it goes, and holds them to their memory together.
    state_->job.reset(reinterpret_cast<NativeHandle>(CreateJobObjectW(nullptr, nullptr)));
    if (state_->job) {
        const HANDLE job = handleOf(state_->job.get());
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits);
        // Apart: a system that refuses the memory limit still ends the job
        // with the bench.
        if (memoryLimit != 0) {
            limits.BasicLimitInformation.LimitFlags |= JOB_OBJECT_LIMIT_JOB_MEMORY;
            limits.JobMemoryLimit =
                static_cast<SIZE_T>(std::min<std::uint64_t>(memoryLimit, std::numeric_limits<SIZE_T>::max()));
            if (!SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
                std::cerr << "drvtest: " << setup.role
                          << " runs without a memory limit: " << errorText(GetLastError()) << std::endl;
            }
        }
    }

    PROCESS_INFORMATION started{};
    std::vector<wchar_t> mutableLine(line.begin(), line.end());
    mutableLine.push_back(L'\0');
    if (!CreateProcessW(file.c_str(), mutableLine.data(), nullptr, nullptr, TRUE,
                        EXTENDED_STARTUPINFO_PRESENT | CREATE_SUSPENDED | CREATE_NO_WINDOW |
                            CREATE_NEW_PROCESS_GROUP | CREATE_UNICODE_ENVIRONMENT,
                        nullptr, nullptr, &startup.StartupInfo, &started)) {
        const DWORD error = GetLastError();
        throw Failure("cannot start " + setup.role + " \"" + program.string() + "\": " + errorText(error));
    }
    state_->process.reset(reinterpret_cast<NativeHandle>(started.hProcess));
    if (state_->job && !AssignProcessToJobObject(handleOf(state_->job.get()), started.hProcess)) {
        // A bench that runs in a job which allows no nested one: the host
        // runs without (it still ends when its channel closes), and so
        // without its memory limit.
        if (memoryLimit != 0) {
            std::cerr << "drvtest: " << setup.role
                      << " runs without a memory limit: " << errorText(GetLastError()) << std::endl;
        }
        state_->job.reset();
    }
    ResumeThread(started.hThread);
    CloseHandle(started.hThread);
}

ChildProcess::~ChildProcess() {
    if (!state_->status) {
        kill();
    }
}

std::int64_t ChildProcess::id() const {
    return static_cast<std::int64_t>(GetProcessId(handleOf(state_->process.get())));
}

NativeHandle ChildProcess::endedHandle() const {
    return state_->process.get();
}

std::optional<ExitStatus> ChildProcess::status() const {
    return state_->status;
}

std::optional<ExitStatus> ChildProcess::waitFor(std::chrono::milliseconds timeout) {
    if (state_->status) {
        return state_->status;
    }
    const HANDLE process = handleOf(state_->process.get());
    const DWORD waited = WaitForSingleObject(process, static_cast<DWORD>(timeout.count()));
    if (waited != WAIT_OBJECT_0) {
        return std::nullopt;
    }
    DWORD code = 0;
    GetExitCodeProcess(process, &code);
    state_->status = code;
    state_->endJob();
    return state_->status;
}

ExitStatus ChildProcess::kill() {
    if (!state_->status) {
        const HANDLE process = handleOf(state_->process.get());
        state_->endJob();
        TerminateProcess(process, 1);
        WaitForSingleObject(process, 10000);
        DWORD code = 1;
        GetExitCodeProcess(process, &code);
        state_->status = code;
    }
    state_->job.reset();
    return *state_->status;
}

void ChildProcess::killAll() {
    // Nothing to do: the jobs end their processes when the bench's handles
    // to them close, however the bench ends.
}

void ChildProcess::State::endJob() {
    // What the host started goes with it, also after a clean end: a process
    // it left running would hold its output open.
    if (job) {
        TerminateJobObject(handleOf(job.get()), 1);
    }
}

} // namespace platform
