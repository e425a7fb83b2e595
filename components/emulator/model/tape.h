#pragma once

#include "device_files.h"

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace emulator {

// Characters per printed line in the normal font; the wide font takes two
// columns per character.
inline constexpr std::size_t tapeWidth = 32;

// Number of characters (code points) of UTF-8 text.
std::size_t textWidth(std::string_view utf8);
// The first `width` characters of UTF-8 text.
std::string leftChars(std::string_view utf8, std::size_t width);

// Line layouts of the printed tape, each exactly tapeWidth wide (longer text
// is cut).
std::string padLine(std::string_view text);
std::string centerLine(std::string_view text, char fill = ' ');
// Left text and right text with the gap filled, e.g. "ИТОГ           =10.00";
// the left text is cut when both do not fit.
std::string splitLine(std::string_view left, std::string_view right, char fill = ' ');
// Wide font: every character followed by a blank, so it takes two columns.
std::string widen(std::string_view utf8);

// Receives the lines the device prints.
class TapeSink {
public:
    virtual ~TapeSink() = default;
    // Whether the tape can take a document; the cause when it cannot. Asked
    // before a command that prints changes anything, so that such a tape
    // refuses the command instead of losing its document.
    virtual std::string ready() { return {}; }
    // Prints the lines; the cause when they could not all be printed.
    virtual std::string print(const std::vector<std::string>& lines) = 0;
};

// Keeps printed lines in memory.
class MemoryTape : public TapeSink {
public:
    std::string print(const std::vector<std::string>& lines) override;
    const std::vector<std::string>& lines() const { return lines_; }

private:
    std::vector<std::string> lines_;
};

// Appends printed lines (UTF-8, one per text line) to a file, a document at
// a time: a document that does not fit (a full disk) is cut off again, so the
// tape holds whole documents. The file is never opened through a symbolic
// link.
class TapeFile : public TapeSink {
public:
    explicit TapeFile(std::filesystem::path file, WriteFaults& faults = systemDisk())
        : file_(std::move(file)), out_(faults) {}
    // Opens the file for the next document.
    std::string ready() override;
    std::string print(const std::vector<std::string>& lines) override;
    const std::filesystem::path& path() const { return file_; }

private:
    std::filesystem::path file_;
    AppendFile out_;
};

} // namespace emulator
