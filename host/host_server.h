#pragma once
// The component host's serving loop, the same on every platform: requests
// in, answers out over a channel (automation/isolation/protocol.h), for one
// object that an ObjectSource creates. What differs per platform is the
// channel's transport (a socket on Linux, a named pipe on Windows) and where
// the object comes from (a component module on Linux, COM on Windows).

#include "automation/dispatch.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace host {

// The host's end of the channel, blocking.
class Channel {
public:
    virtual ~Channel() = default;
    // Reads exactly `size` bytes; false at the end of the channel (atEnd:
    // before the first byte) or on an error.
    virtual bool read(unsigned char* out, std::size_t size, bool& atEnd) = 0;
    // Writes all of `bytes`; false when the channel broke.
    virtual bool write(const std::vector<unsigned char>& bytes) = 0;
};

// Where the served object comes from. Both throw automation::Error naming
// the cause.
class ObjectSource {
public:
    virtual ~ObjectSource() = default;
    // `module` is the file the bench found for the ProgID (Linux) or empty
    // (Windows: the platform's registry decides).
    virtual std::unique_ptr<automation::Dispatch> create(const std::string& module,
                                                         const std::string& progId) = 0;
    virtual std::vector<std::string> progIds(const std::string& module) = 0;
};

// How the bench's window comes to own what the component shows: the
// platform's (automation/owner_window.h).
class WindowOwner {
public:
    virtual ~WindowOwner() = default;
    // Takes the bench's window, 0 for none: the window the host had is let go
    // first. Empty when taken; else why not (the window is outside input: it
    // may be no window, or one gone meanwhile), and the host has none then.
    virtual std::string take(std::uint64_t window) = 0;
    // Just before each call of the object.
    virtual void beforeCall() {}
};

// Names the bench's window to the component as it is (X11: a page is
// transient for the window itself). It cannot tell a window from a number
// without a display connection of its own, so it takes any id an X11 window
// can have (32 bits); a Qt page given one that is no window shows without an
// owner.
class PublishedWindowOwner : public WindowOwner {
public:
    std::string take(std::uint64_t window) override;
};

// Serves one component object over the channel until the bench closes it:
// creates the object, answers lookups and invokes, takes the bench's window
// for `owner`, refuses anything malformed. Returns the host's exit status.
int serve(Channel& channel, ObjectSource& source, WindowOwner& owner);

} // namespace host
