/*
 * Words the outcome of opening or reading a tape as one Russian sentence, starting with the file's
 * path.
 */
#include "tape_file.h"

#include "device_files.h"

namespace tape {

std::string describeProblem(const std::filesystem::path& file, OpenTape::Status status,
                            const std::string& reason) {
    const std::string name = "лента " + file.string();
    switch (status) {
    case OpenTape::Status::Open:
        // A reason alongside an open status counts as a read failure; without one there is nothing
        // to say.
        return reason.empty() ? std::string() : name + " не читается: " + reason;
    case OpenTape::Status::Missing:
        return name + " ещё не напечатана: файла нет";
    case OpenTape::Status::Link:
        return name + " не читается: " + std::string(emulator::linkRefusal);
    case OpenTape::Status::NotRegular:
        return name + " не читается: " + std::string(emulator::notRegularRefusal);
    case OpenTape::Status::Unreadable:
        return name + " не читается: " + reason;
    }
    // Reached only by a status outside the cases above.
    return name;
}

} // namespace tape
