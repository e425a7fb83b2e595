#pragma once

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

// A fresh folder under the test's data directory (XDG_DATA_HOME, which the
// test registration points into the build tree), or under the root given,
// removed afterwards.
class TempFolder {
public:
    explicit TempFolder(const std::filesystem::path& under = {}) {
        static std::atomic<int> counter{0};
        const char* base = std::getenv("XDG_DATA_HOME");
        const std::filesystem::path root = !under.empty()  ? under
                                           : base && *base ? std::filesystem::path(base)
                                                           : std::filesystem::temp_directory_path();
        path_ = root / ("emulator-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};
