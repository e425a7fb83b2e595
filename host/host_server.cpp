/*
 * Runs a loop that reads one framed request at a time, carries it out against a single component
 * object and writes one answer before reading the next. The header gives the body length, the type
 * and a sequence number; the type picks a handler, which parses the body, acts and builds the
 * answer in a shared output buffer. A create request must succeed before lookups and invokes are
 * accepted, while pings, ProgID lists and owner changes work without an object. A refused request
 * still counts as answered, so the loop goes on.
 */
#include "host/host_server.h"

#include "automation/error.h"
#include "automation/isolation/protocol.h"
#include "automation/owner_window.h"

#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace host {

namespace {

using automation::Status;
using automation::Variant;
using automation::protocol::Reader;
using automation::protocol::Type;
using automation::protocol::Writer;
namespace protocol = automation::protocol;
namespace status = automation::status;

// Buffers, arguments and the invoke answer are members reused from request to request, so each
// handler has to overwrite or reset what the previous one left. The channel, source and owner are
// held by reference and must outlive the server.
class Server {
public:
    Server(Channel& channel, ObjectSource& source, WindowOwner& owner)
        : channel_(channel), source_(source), owner_(owner) {}

    int run() {
        for (;;) {
            unsigned char header[protocol::headerSize];
            bool atEnd = false;
            if (!channel_.read(header, sizeof header, atEnd)) {
                // The bench let go (or went): the object is released, the host ends.
                object_.reset();
                // A channel that ends between frames is a normal close and gives 0; one that ends
                // after part of a header gives 2.
                if (atEnd) {
                    return 0;
                }
                std::fprintf(stderr, "drvtest-host: the channel broke inside a frame header\n");
                return 2;
            }
            std::string problem;
            const auto read = protocol::readHeader(std::span(header, sizeof header), problem);
            if (!read) {
                // The stream cannot be followed any further.
                std::fprintf(stderr, "drvtest-host: refused a malformed request: %s\n", problem.c_str());
                // The header could not be read, so there is no sequence number to echo and 0
                // stands in for it.
                refuse(0, problem);
                object_.reset();
                return 2;
            }
            in_.resize(read->length);
            // A request without a body skips the read. Here atEnd is not consulted: once a header
            // has promised a body, even an end before its first byte is a broken request.
            if (read->length != 0 && !channel_.read(in_.data(), in_.size(), atEnd)) {
                std::fprintf(stderr, "drvtest-host: the channel broke inside a request\n");
                object_.reset();
                return 2;
            }
            sequence_ = read->sequence;
            // False means that an answer could not be written, not that a request was refused; the
            // object is released and the host ends with 0.
            if (!serve(read->type)) {
                object_.reset();
                return 0;
            }
        }
    }

private:
    // Answers one request; false when the answer cannot be sent.
    bool serve(Type type) {
        Reader reader(in_);
        switch (type) {
        case Type::create:
            return create(reader);
        case Type::progIds:
            return listProgIds(reader);
        case Type::lookup:
            return lookup(reader);
        case Type::invoke:
            return invoke(reader);
        case Type::owner:
            return takeOwner(reader);
        case Type::ping: {
            Writer writer = begin(Type::pong);
            // The body goes back byte for byte, so it is appended to the buffer without being
            // parsed, after the frame is begun and before send finishes it.
            out_.insert(out_.end(), in_.begin(), in_.end());
            return send(writer);
        }
        default:
            return refuse(sequence_, "a request of type " + std::to_string(static_cast<unsigned>(type)) +
                                         ", which is no request");
        }
    }

    Writer begin(Type type) {
        Writer writer(out_);
        writer.begin(type, sequence_);
        return writer;
    }

    // An answer that does not fit is replaced by a refusal under the same sequence number. The
    // text with the size is built before refuse starts reusing the buffer.
    bool send(Writer& writer) {
        if (!writer.finish()) {
            return refuse(sequence_, "the answer is larger than the channel carries (" +
                                         std::to_string(out_.size()) + " bytes)");
        }
        return channel_.write(out_);
    }

    bool refuse(std::uint32_t sequence, const std::string& reason) {
        Writer writer(out_);
        writer.begin(Type::refused, sequence);
        writer.text8(reason);
        writer.finish();
        return channel_.write(out_);
    }

    bool malformed(const Reader& reader) {
        return refuse(sequence_, "a malformed request: " + reader.problem());
    }

    bool create(Reader& reader) {
        std::string module;
        std::string progId;
        if (!reader.text8(module) || !reader.text8(progId) || !reader.atEnd()) {
            return malformed(reader);
        }
        // A second create leaves the first object in place. After a create that threw, the pointer
        // is still empty, so another attempt is accepted.
        if (object_) {
            return refuse(sequence_, "this host serves an object already");
        }
        Status created = status::ok;
        std::string message;
        try {
            object_ = source_.create(module, progId);
        } catch (const automation::Error& e) {
            created = e.status();
            message = e.what();
        } catch (const std::exception& e) {
            created = status::fail;
            message = e.what();
        }
        Writer writer = begin(Type::created);
        writer.i32(created);
        writer.text8(message);
        return send(writer);
    }

    // The message decides the outcome: an empty one leaves the answer's status as it was
    // constructed, and any text, returned or thrown, turns it into invalidArg.
    bool takeOwner(Reader& reader) {
        std::uint64_t window = 0;
        if (!protocol::readOwner(reader, window)) {
            return malformed(reader);
        }
        protocol::OwnerAnswer answer;
        try {
            answer.message = owner_.take(window);
        } catch (const std::exception& e) {
            answer.message = e.what();
        }
        if (!answer.message.empty()) {
            answer.status = status::invalidArg;
        }
        Writer writer = begin(Type::ownerTaken);
        protocol::writeOwnerAnswer(writer, answer);
        return send(writer);
    }

    bool listProgIds(Reader& reader) {
        std::string module;
        if (!reader.text8(module) || !reader.atEnd()) {
            return malformed(reader);
        }
        Status listed = status::ok;
        std::string message;
        std::vector<std::string> ids;
        try {
            ids = source_.progIds(module);
        } catch (const automation::Error& e) {
            listed = e.status();
            message = e.what();
        }
        Writer writer = begin(Type::progIdList);
        writer.i32(listed);
        writer.text8(message);
        // After a failure the list is empty and a count of 0 is still written, so the answer has
        // the same layout either way.
        writer.u32(static_cast<std::uint32_t>(ids.size()));
        for (const auto& id : ids) {
            writer.text8(id);
        }
        return send(writer);
    }

    bool lookup(Reader& reader) {
        if (!reader.text16(name_) || !reader.atEnd()) {
            return malformed(reader);
        }
        if (!object_) {
            return refuse(sequence_, "there is no object yet");
        }
        automation::DispId id = 0;
        const Status found = object_->lookup(name_, id);
        Writer writer = begin(Type::lookedUp);
        // Only the status travels back, not the id; invoke looks the name up again for itself.
        writer.i32(found);
        return send(writer);
    }

    bool invoke(Reader& reader) {
        std::uint32_t flags = 0;
        std::uint8_t wantsResult = 0;
        std::uint32_t count = 0;
        if (!reader.text16(name_) || !reader.u32(flags) || !reader.u8(wantsResult) || !reader.u32(count)) {
            return malformed(reader);
        }
        if (wantsResult > 1) {
            reader.fail("a result flag of " + std::to_string(wantsResult));
            return malformed(reader);
        }
        // The count comes from the request, so it is bounded before it sizes the two containers
        // below.
        if (count > protocol::maxArgs) {
            reader.fail(std::to_string(count) + " arguments, more than " + std::to_string(protocol::maxArgs));
            return malformed(reader);
        }
        // Sized before any pointer into them is taken.
        args_.resize(count);
        slots_.resize(count);
        for (std::uint32_t i = 0; i < count; ++i) {
            std::uint16_t vt = 0;
            Variant plain;
            if (!reader.value(vt, plain, true)) {
                return malformed(reader);
            }
            // A by-reference argument points at its variable here, in the host,
            // for the length of the call.
            if (vt & automation::byRefFlag) {
                // The value moves into the slot and the argument becomes a reference to it. With
                // two arguments, the second by reference, args_[1] points at slots_[1], and what
                // the component writes there is read back after the call. Slots of plain arguments
                // may keep old values, but no argument refers to them.
                slots_[i] = std::move(plain);
                args_[i] = automation::referenceTo(slots_[i]);
            } else {
                args_[i] = std::move(plain);
            }
        }
        if (!reader.atEnd()) {
            return malformed(reader);
        }
        if (!object_) {
            return refuse(sequence_, "there is no object yet");
        }

        answer_.result = Variant();
        answer_.after.clear();
        answer_.exception = automation::ExceptionInfo{};
        // Preset for the default member; for other names the lookup supplies the id.
        automation::DispId id = automation::defaultMemberId;
        // The default member travels by its reserved name and is invoked by its id.
        answer_.status = name_ == automation::defaultMemberName ? status::ok : object_->lookup(name_, id);
        if (automation::failed(answer_.status)) {
            answer_.exception.source = u"drvtest host";
            answer_.exception.description =
                u"the component no longer knows the member \"" + name_ + u"\" (its lookup answered " +
                automation::fromUtf8(automation::statusHex(answer_.status)) + u")";
        } else {
            // Reached only when the member was found, so a failed lookup does not trigger it.
            owner_.beforeCall();
            answer_.status =
                object_->invoke(id, flags, args_, wantsResult ? &answer_.result : nullptr, answer_.exception);
        }
        if (automation::failed(answer_.status)) {
            // A component may have filled the result before failing; it is dropped, and the list
            // of after-values stays empty too.
            answer_.result = Variant();
        } else {
            for (std::uint32_t i = 0; i < count; ++i) {
                if (args_[i].isByRef()) {
                    // Entries are packed in argument order, not by position: with arguments 0 and
                    // 2 of three by reference, the list holds two values.
                    answer_.after.push_back(afterValue(args_[i]));
                }
            }
        }
        Writer writer = begin(Type::invoked);
        protocol::writeInvokeAnswer(writer, answer_);
        // On the normal path finish runs here and once more in send, so it has to tolerate being
        // repeated on a finished frame.
        if (!writer.finish()) {
            // Too large to send: the call fails here instead.
            answer_ = protocol::InvokeAnswer{};
            // The component has already run by now, so its effects stand although the caller sees
            // a failure.
            answer_.status = status::outOfMemory;
            answer_.exception.source = u"drvtest host";
            answer_.exception.description =
                u"the answer of \"" + name_ + u"\" is larger than the channel carries";
            writer.begin(Type::invoked, sequence_);
            protocol::writeInvokeAnswer(writer, answer_);
        }
        return send(writer);
    }

    // Gives the value instead of the reference, since a pointer into this process would mean
    // nothing to the bench.
    static Variant afterValue(const Variant& arg) { return automation::dereferenced(arg); }

    Channel& channel_;
    ObjectSource& source_;
    WindowOwner& owner_;
    std::uint32_t sequence_ = 0;
    std::vector<unsigned char> in_;
    std::vector<unsigned char> out_;
    std::unique_ptr<automation::Dispatch> object_;
    std::u16string name_;
    std::vector<Variant> args_;
    std::deque<Variant> slots_; // the by-reference arguments' variables
    protocol::InvokeAnswer answer_;
};

} // namespace

std::string PublishedWindowOwner::take(std::uint64_t window) {
    // Clearing first means that a rejected id leaves no owner rather than the previous one.
    automation::publishOwnerWindow(0);
    // 4294967295 still passes and 4294967296 is refused; 0 passes and simply publishes "none"
    // again.
    if (window > UINT32_MAX) {
        return "window " + std::to_string(window) + " is no X11 window: its id has more than 32 bits";
    }
    automation::publishOwnerWindow(window);
    return {};
}

int serve(Channel& channel, ObjectSource& source, WindowOwner& owner) {
    return Server(channel, source, owner).run();
}

} // namespace host
