// The component host's process on Windows: CreateProcessW with an explicit
// list of inherited handles, in a job that ends it with the bench.
#include "automation/isolation/child_process.h"

#include "automation/error.h"
#include "automation/variant.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <limits>
#include <memory>

namespace automation::isolation {

namespace {

std::wstring wide(const std::string& utf8) {
    const std::u16string text = fromUtf8(utf8);
    return std::wstring(text.begin(), text.end());
}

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

std::string errorText(DWORD error) {
    LPWSTR buffer = nullptr;
    const DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ALLOCATE_BUFFER |
                                            FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, error, 0, reinterpret_cast<LPWSTR>(&buffer), 0, nullptr);
    std::u16string text;
    if (length != 0 && buffer != nullptr) {
        text.assign(reinterpret_cast<const char16_t*>(buffer), length);
    }
    LocalFree(buffer);
    while (!text.empty() && (text.back() == u'\n' || text.back() == u'\r' || text.back() == u' ')) {
        text.pop_back();
    }
    std::string out = "error " + std::to_string(error);
    return text.empty() ? out : out + ": " + toUtf8(text);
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

} // namespace

void UniqueHandle::reset(void* handle) {
    if (handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE) {
        CloseHandle(handle_);
    }
    handle_ = handle;
}

std::string describeExitCode(unsigned long exitCode) {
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
                           Handles handles, std::uint64_t memoryLimit) {
    const std::wstring file = program.wstring();
    std::wstring line;
    appendQuoted(line, file);
    for (const auto& argument : arguments) {
        line += L' ';
        appendQuoted(line, wide(argument));
    }

    // Only these two handles reach the child, whatever else is inheritable.
    HANDLE inherited[2] = {handles.channel, handles.output};
    AttributeList attributes;
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    attributes.storage = std::make_unique<unsigned char[]>(size);
    auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributes.storage.get());
    if (!InitializeProcThreadAttributeList(list, 1, 0, &size)) {
        throw Error(status::fail, "cannot prepare the component host's start: " + errorText(GetLastError()));
    }
    attributes.list = list;
    if (!UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited, sizeof inherited,
                                   nullptr, nullptr)) {
        throw Error(status::fail, "cannot prepare the component host's start: " + errorText(GetLastError()));
    }

    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = nullptr;
    startup.StartupInfo.hStdOutput = handles.output;
    startup.StartupInfo.hStdError = handles.output;
    startup.lpAttributeList = list;

    // The job ends the host and whatever it started when the bench goes,
    // however it goes, and holds them to their memory together.
    job_.reset(CreateJobObjectW(nullptr, nullptr));
    if (job_) {
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        SetInformationJobObject(job_.get(), JobObjectExtendedLimitInformation, &limits, sizeof limits);
        // Apart: a system that refuses the memory limit still ends the job
        // with the bench.
        if (memoryLimit != 0) {
            limits.BasicLimitInformation.LimitFlags |= JOB_OBJECT_LIMIT_JOB_MEMORY;
            limits.JobMemoryLimit =
                static_cast<SIZE_T>(std::min<std::uint64_t>(memoryLimit, std::numeric_limits<SIZE_T>::max()));
            if (!SetInformationJobObject(job_.get(), JobObjectExtendedLimitInformation, &limits,
                                         sizeof limits)) {
                std::cerr << "drvtest: the component host runs without a memory limit: "
                          << errorText(GetLastError()) << std::endl;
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
        throw Error(status::fail,
                    "cannot start the component host \"" + program.string() + "\": " + errorText(error));
    }
    process_.reset(started.hProcess);
    if (job_ && !AssignProcessToJobObject(job_.get(), started.hProcess)) {
        // A bench that runs in a job which allows no nested one: the host
        // runs without (it still ends when its channel closes), and so
        // without its memory limit.
        if (memoryLimit != 0) {
            std::cerr << "drvtest: the component host runs without a memory limit: "
                      << errorText(GetLastError()) << std::endl;
        }
        job_.reset();
    }
    ResumeThread(started.hThread);
    CloseHandle(started.hThread);
}

ChildProcess::~ChildProcess() {
    if (!status_) {
        kill();
    }
}

std::optional<unsigned long> ChildProcess::waitFor(std::chrono::milliseconds timeout) {
    if (status_) {
        return status_;
    }
    const DWORD waited = WaitForSingleObject(process_.get(), static_cast<DWORD>(timeout.count()));
    if (waited != WAIT_OBJECT_0) {
        return std::nullopt;
    }
    DWORD code = 0;
    GetExitCodeProcess(process_.get(), &code);
    status_ = code;
    endJob();
    return status_;
}

unsigned long ChildProcess::kill() {
    if (!status_) {
        endJob();
        TerminateProcess(process_.get(), 1);
        WaitForSingleObject(process_.get(), 10000);
        DWORD code = 1;
        GetExitCodeProcess(process_.get(), &code);
        status_ = code;
    }
    job_.reset();
    return *status_;
}

void ChildProcess::killAll() {
    // Nothing to do: the jobs end their processes when the bench's handles
    // to them close, however the bench ends.
}

void ChildProcess::endJob() {
    // What the host started goes with it, also after a clean end: a process
    // it left running would hold its output open.
    if (job_) {
        TerminateJobObject(job_.get(), 1);
    }
}

} // namespace automation::isolation
