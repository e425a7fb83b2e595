/*
 * Runs a component in another process and lets the bench use it as a Dispatch. A creation posts a
 * request to a new host, collects the answer and wraps the connection in an object that turns each
 * lookup and invoke into one request and one answer. An answer that does not parse or does not fit
 * the call is reported to the connection as malformed and fails the call. A lookup leaves state
 * for the invoke after it, without a lock, so calls on one object must not overlap. The rest finds
 * the host program, bounds its memory, collects release accounts and hands creation to a platform
 * backend.
 */
#include "automation/isolation/isolated_factory.h"

#include "automation/error.h"
#include "automation/isolation/host_choice.h"
#include "automation/isolation/host_connection.h"
#include "platform/child_process.h"
#include "platform/process.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <iostream>
#include <unordered_map>

namespace automation {

namespace {

using isolation::HostConnection;
using protocol::Type;

// The id a lookup answers when the component is gone: the invoke that
// follows fails with the account, naming the member.
constexpr DispId goneId = -1;

std::string quoted(const std::string& text) {
    return "\"" + text + "\"";
}

struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::u16string_view text) const { return std::hash<std::u16string_view>()(text); }
};

// The kind a by-reference argument's value must come back as.
std::uint16_t targetKind(const Variant& arg) {
    // The mask works on a promoted int, hence the cast back to the 16-bit kind.
    return static_cast<std::uint16_t>(arg.vt() & ~byRefFlag);
}

bool hasTarget(const Variant& arg) {
    // An argument whose value has no target member is not by reference and keeps this true; only a
    // by-reference argument with a null target turns it false.
    bool has = true;
    visitValue(arg, [&](const auto& x) {
        if constexpr (requires { x.target; }) {
            has = x.target != nullptr;
        }
    });
    return has;
}

// Stores a value that came back for a by-reference argument in its variable.
void storeAfter(const Variant& arg, Variant& after) {
    visitValue(arg, [&](const auto& ref) {
        if constexpr (requires { ref.target; }) {
            using T = std::remove_pointer_t<decltype(ref.target)>;
            // valueIf gives null when the kinds differ, and the variable then keeps its value.
            // checkAnswer has compared the kinds before invoke gets here.
            if (auto* value = after.valueIf<T>()) {
                *ref.target = std::move(*value);
            }
        }
    });
}

// An object that lives in a component host.
class IsolatedObject : public Dispatch {
public:
    // The default member keeps its id, and travels by its reserved name (the
    // host invokes it by id, without a lookup); looked-up names follow it.
    explicit IsolatedObject(std::unique_ptr<HostConnection> host) : host_(std::move(host)) {
        // An id is the index of its name in names_, so the default member has to be entry 0 and
        // the first looked-up name gets id 1. ids_ has no entry for the reserved name.
        static_assert(defaultMemberId == 0);
        names_.emplace_back(defaultMemberName);
    }

    HostConnection& host() { return *host_; }

    Status lookup(std::u16string_view name, DispId& id) override {
        lastName_.assign(name);
        lookupFailure_.clear();
        // A name seen before is answered without a round trip, even when the host has ended;
        // invoke then reports the end. Names match character by character, so two spellings that
        // differ in case get two ids.
        if (const auto known = ids_.find(name); known != ids_.end()) {
            id = known->second;
            return status::ok;
        }
        // lookupFailure_ stays empty here, which makes the following invoke answer disconnected.
        // An end during the lookup below fills it, and the invoke answers callFailed instead.
        if (host_->ended()) {
            id = goneId;
            return status::ok;
        }
        auto writer = host_->begin(Type::lookup);
        writer.text16(name);
        writer.finish();
        const std::string during = "during the lookup of " + toUtf8(name);
        if (!host_->exchange(during)) {
            if (!host_->ended()) {
                // Refused: the name did not travel.
                return status::invalidArg;
            }
            // The invoke that follows tells the end, naming the member.
            lookupFailure_ = host_->failure();
            id = goneId;
            return status::ok;
        }
        protocol::Reader reader(host_->answer());
        Status found = status::ok;
        // The answer is exactly one status. Bytes left over make it as malformed as a short one.
        if (!reader.i32(found) || !reader.atEnd()) {
            host_->malformed(during, reader.problem());
            lookupFailure_ = host_->failure();
            id = goneId;
            return status::ok;
        }
        // A failed lookup is not remembered, so asking for the same name again goes to the host
        // again.
        if (failed(found)) {
            return found;
        }
        // The id is taken before the name is appended, so it equals the index the name is about to
        // get: with two names stored, the new one gets id 2.
        id = static_cast<DispId>(names_.size());
        names_.emplace_back(name);
        // The key has to view the copy in names_, not the caller's text, which may be gone after
        // this call.
        ids_.emplace(names_.back(), id);
        return status::ok;
    }

    Status invoke(DispId id, std::uint32_t flags, std::span<Variant> args, Variant* result,
                  ExceptionInfo& exception) override {
        // The sign is tested before the cast, so goneId (-1) counts as unknown and is never used
        // as an index.
        const bool known = id >= 0 && static_cast<std::size_t>(id) < names_.size();
        const std::u16string& name = known ? names_[static_cast<std::size_t>(id)] : lastName_;
        // This comes before the ended() test because both can hold at once. Suppose the host ends
        // during a lookup: the invoke after it answers callFailed with that account. The next
        // lookup clears the account, and its invoke falls through to disconnected.
        if (!lookupFailure_.empty()) {
            return gone(status::callFailed, lookupFailure_, exception);
        }
        if (host_->ended()) {
            return gone(status::disconnected, "the component had already ended (" + host_->failure() + ")",
                        exception);
        }
        // Tested after both reports of an ended host; otherwise the goneId of a lost component
        // would read as a missing member.
        if (!known) {
            return status::memberNotFound;
        }
        if (args.size() > protocol::maxArgs) {
            return status::badParamCount;
        }
        // Before the call that may show a page: the page then finds its owner.
        handOwnerWindow();
        // The host was still there when this call began, so an end during the handover counts as a
        // failure of this call, not as disconnected.
        if (host_->ended()) {
            return gone(status::callFailed, host_->failure(), exception);
        }
        // Counts the values that have to come back. The loop also turns away a null target before
        // anything of the invoke is written.
        std::size_t byRef = 0;
        for (const Variant& arg : args) {
            if (!hasTarget(arg)) {
                return status::invalidArg;
            }
            byRef += arg.isByRef() ? 1 : 0;
        }
        auto writer = host_->begin(Type::invoke);
        writer.text16(name);
        writer.u32(flags);
        writer.u8(result != nullptr ? 1 : 0);
        writer.u32(static_cast<std::uint32_t>(args.size()));
        for (const Variant& arg : args) {
            writer.value(arg);
        }
        // A request that is too large is given up before the exchange, so the call fails and the
        // object stays usable.
        if (!writer.finish()) {
            exception =
                ExceptionInfo{0, u"drvtest host", u"the arguments are larger than the channel carries"};
            return status::outOfMemory;
        }
        during_ = "during ";
        during_ += toUtf8(name);
        if (!host_->exchange(during_)) {
            // A failed exchange with the host still there is a refusal: the call fails with its
            // text, and later calls can go on.
            if (!host_->ended()) {
                exception = ExceptionInfo{0, u"drvtest host", fromUtf8(host_->refusal())};
                return status::fail;
            }
            return gone(status::callFailed, host_->failure(), exception);
        }
        protocol::Reader reader(host_->answer());
        if (!protocol::readInvokeAnswer(reader, answer_)) {
            host_->malformed(during_, reader.problem());
            return gone(status::callFailed, host_->failure(), exception);
        }
        // Checked in full before the first value is stored, so a malformed answer leaves all of
        // the caller's variables as they were.
        if (const std::string problem = checkAnswer(args, byRef, result != nullptr); !problem.empty()) {
            host_->malformed(during_, problem);
            return gone(status::callFailed, host_->failure(), exception);
        }
        if (failed(answer_.status)) {
            // The caller's exception is touched only when the component supplied a code, a source
            // or a description.
            if (answer_.exception.code != 0 || !answer_.exception.source.empty() ||
                !answer_.exception.description.empty()) {
                exception.code = answer_.exception.code;
                exception.source.swap(answer_.exception.source);
                exception.description.swap(answer_.exception.description);
            }
            return answer_.status;
        }
        // The returned values are packed without gaps. For the arguments (value, reference, value,
        // reference), after[0] goes to the second and after[1] to the fourth; checkAnswer made
        // sure that the counts agree.
        std::size_t next = 0;
        for (const Variant& arg : args) {
            if (arg.isByRef()) {
                storeAfter(arg, answer_.after[next++]);
            }
        }
        if (result != nullptr) {
            *result = std::move(answer_.result);
        }
        return answer_.status;
    }

private:
    // Hands the host the bench's window when it differs from the one the
    // host has. The window is a nicety: a host that refuses it or cannot use
    // it is told on standard error and serves on as before; one that ends
    // meanwhile fails the call that follows.
    void handOwnerWindow() {
        const auto& owner = host_->options().ownerWindow;
        const std::uint64_t window = owner ? owner->get() : 0;
        // Both sides start at 0, so a bench without a window sends nothing. A window that goes
        // back to 0 is a change and is sent.
        if (window == handedWindow_) {
            return;
        }
        // Recorded before the outcome is known, so a host that refuses the window is not asked
        // again on every call, only when the window changes.
        handedWindow_ = window;
        auto writer = host_->begin(Type::owner);
        protocol::writeOwner(writer, window);
        writer.finish();
        const std::string during = "while it was handed the bench's window " + std::to_string(window);
        if (!host_->exchange(during)) {
            // An ended host is not reported here, because invoke tests for it right after this
            // returns.
            if (!host_->ended()) {
                std::cerr << "drvtest: " << host_->refusal() << std::endl;
            }
            return;
        }
        protocol::Reader reader(host_->answer());
        protocol::OwnerAnswer answer;
        if (!protocol::readOwnerAnswer(reader, answer)) {
            host_->malformed(during, reader.problem());
            return;
        }
        if (failed(answer.status)) {
            std::cerr << "drvtest: the component host cannot show the component's windows over the bench's "
                         "window: "
                      << answer.message << std::endl;
        }
    }

    Status gone(Status s, const std::string& account, ExceptionInfo& exception) {
        exception = ExceptionInfo{0, u"drvtest host", fromUtf8(account)};
        return s;
    }

    // What is wrong with an answer that reads but cannot be the answer to
    // this call; empty when nothing.
    std::string checkAnswer(std::span<Variant> args, std::size_t byRef, bool wantsResult) const {
        // A failed call may carry neither a result nor by-reference values; a result kind of 0
        // stands for no result.
        if (failed(answer_.status)) {
            return answer_.after.empty() && answer_.resultVt == 0 ? std::string()
                                                                  : "values came back with a failed call";
        }
        if (!wantsResult && answer_.resultVt != 0) {
            return "a result came back for a call that wants none";
        }
        // This count also keeps the loop below, and the storing loop in invoke, within the bounds
        // of after.
        if (answer_.after.size() != byRef) {
            return std::to_string(answer_.after.size()) + " by-reference values came back for " +
                   std::to_string(byRef) + " by-reference arguments";
        }
        std::size_t next = 0;
        for (std::size_t i = 0; i < args.size(); ++i) {
            if (!args[i].isByRef()) {
                continue;
            }
            const std::uint16_t came = answer_.after[next++].vt();
            // Kinds must match exactly, with no conversion. The message counts arguments from 1,
            // so a mismatch at i == 1 names argument 2.
            if (came != targetKind(args[i])) {
                return "argument " + std::to_string(i + 1) + " came back as " + kindName(came) + " for a " +
                       kindName(targetKind(args[i])) + " variable";
            }
        }
        return {};
    }

    std::unique_ptr<HostConnection> host_;
    std::deque<std::u16string> names_; // the ids' names; a deque keeps them in place for ids_
    // The keys view the strings in names_, so a name may not be changed or removed while its entry
    // is here.
    std::unordered_map<std::u16string_view, DispId, TextHash, std::equal_to<>> ids_;
    std::u16string lastName_;
    // Set when the host is lost during a lookup, and cleared only by the next lookup; until then
    // every invoke fails with it.
    std::string lookupFailure_;
    std::string during_;
    // The answer to the call in progress: checkAnswer judges it, then invoke moves its contents
    // out to the caller.
    protocol::InvokeAnswer answer_;
    std::uint64_t handedWindow_ = 0; // the host starts with none
};

} // namespace

namespace {
// 64 where a pointer has 8 bytes, 32 where it has 4.
constexpr int benchBitness = sizeof(void*) * 8;
}

std::filesystem::path hostProgramPath(int bitness) {
    const std::filesystem::path program = platform::runningProgram();
    const std::string file = isolation::hostFileName(bitness);
    // When the running program's path is not known, the result is the bare file name, with no
    // directory.
    return program.empty() ? std::filesystem::path(file) : program.parent_path() / file;
}

std::filesystem::path hostProgramPath() {
    return hostProgramPath(benchBitness);
}

void ReleaseFailures::add(std::string account) {
    const std::lock_guard lock(mutex_);
    accounts_.push_back(std::move(account));
}

bool ReleaseFailures::empty() const {
    const std::lock_guard lock(mutex_);
    return accounts_.empty();
}

std::vector<std::string> ReleaseFailures::accounts() const {
    const std::lock_guard lock(mutex_);
    // The copy is made while the lock is still held, so the caller can walk it while other threads
    // add accounts.
    return accounts_;
}

void endAllComponentHosts() {
    platform::ChildProcess::killAll();
}

std::optional<std::uint64_t> parseHostMemoryMiB(std::string_view text) {
    std::uint64_t value = 0;
    const char* const end = text.data() + text.size();
    // from_chars skips no blanks and takes no plus sign, and stop != end turns away anything after
    // the digits: "512" gives 512, while "512M", " 512" and "15" (below the minimum) give nothing.
    // A number too big for 64 bits comes back as a failure.
    const auto [stop, failure] = std::from_chars(text.data(), end, value);
    if (text.empty() || failure != std::errc() || stop != end || value < minHostMemoryMiB ||
        value > maxHostMemoryMiB) {
        return std::nullopt;
    }
    return value;
}

std::uint64_t defaultHostMemoryMiB() {
    // A machine that does not tell gets the largest limit: no worse than
    // none at all.
    const std::uint64_t physical = platform::physicalMemoryBytes();
    if (physical == 0) {
        return maxHostMemoryMiB;
    }
    // The division comes before the shift: 16 GiB halves to 8 GiB, and shifting by 20 gives 8192
    // MiB. A machine with 20 MiB would get 10, which is raised to 16.
    return std::clamp<std::uint64_t>(physical / 2 >> 20, minHostMemoryMiB, maxHostMemoryMiB);
}

namespace isolation {
// These are defined here, where HostConnection is a complete type. The header only declares it,
// and destroying the unique_ptr needs the full definition.
PendingCreation::PendingCreation() = default;
PendingCreation::PendingCreation(PendingCreation&&) noexcept = default;
PendingCreation& PendingCreation::operator=(PendingCreation&&) noexcept = default;
PendingCreation::~PendingCreation() = default;
} // namespace isolation

namespace isolation {

PendingCreation startCreation(const std::filesystem::path& module, const std::string& progId,
                              const IsolationOptions& options) {
    PendingCreation pending;
    pending.progId = progId;
    pending.host = std::make_unique<HostConnection>(options);
    auto writer = pending.host->begin(Type::create);
    // Windows: no module; the host creates the ProgID's in-process server.
    const std::string file =
        module.empty() ? std::string() : std::filesystem::absolute(module).lexically_normal().string();
    // The host reads the fields in this order: module path first, then ProgID. An empty path is
    // still written, so the ProgID keeps its place.
    writer.text8(file);
    writer.text8(progId);
    writer.finish();
    pending.during = file.empty()
                         ? "while it loaded and created " + quoted(progId)
                         : "while it loaded module " + quoted(file) + " and created " + quoted(progId);
    // A host that cannot even take the request has ended: finishCreation
    // tells how.
    pending.host->post(pending.during, CallKind::creation);
    return pending;
}

std::unique_ptr<Dispatch> finishCreation(PendingCreation pending) {
    // Both references point into pending, which this function owns. If anything below throws,
    // pending is destroyed with its connection, whose destructor lets the host go.
    HostConnection& host = *pending.host;
    const std::string& during = pending.during;
    if (!host.collect(during, CallKind::creation)) {
        throw Error(status::callFailed, host.ended() ? host.failure() : host.refusal());
    }
    protocol::Reader reader(host.answer());
    Status created = status::ok;
    std::string message;
    if (!reader.i32(created) || !reader.text8(message) || !reader.atEnd()) {
        host.malformed(during, reader.problem());
        throw Error(status::callFailed, host.failure());
    }
    // Here the host worked and the creation itself failed, so its own status and message are
    // passed on instead of callFailed.
    if (failed(created)) {
        throw Error(created, message);
    }
    return std::make_unique<IsolatedObject>(std::move(pending.host));
}

} // namespace isolation

std::unique_ptr<Dispatch> createIsolated(const std::filesystem::path& module, const std::string& progId,
                                         const IsolationOptions& options) {
    return isolation::finishCreation(isolation::startCreation(module, progId, options));
}

std::vector<std::string> isolatedModuleProgIds(const std::filesystem::path& module,
                                               const IsolationOptions& options) {
    // The host lives only as long as this call and is let go on return as well as on a throw.
    HostConnection host(options);
    auto writer = host.begin(Type::progIds);
    // A relative path is resolved against the bench's current directory. Normalizing works on the
    // text alone: from /work, "mods/../a.so" becomes "/work/a.so" without following links.
    const std::string file = std::filesystem::absolute(module).lexically_normal().string();
    writer.text8(file);
    writer.finish();
    const std::string during = "while it loaded module " + quoted(file);
    if (!host.exchange(during, CallKind::creation)) {
        throw Error(status::callFailed, host.ended() ? host.failure() : host.refusal());
    }
    protocol::Reader reader(host.answer());
    Status listed = status::ok;
    std::string message;
    std::uint32_t count = 0;
    std::vector<std::string> ids;
    if (reader.i32(listed) && reader.text8(message) && reader.u32(count)) {
        // The count comes from the other process, so it is bounded before it drives the loop; 4096
        // is still accepted, 4097 is not.
        if (count > 4096) {
            reader.fail(std::to_string(count) + " ProgIDs");
        }
        for (std::uint32_t i = 0; i < count && reader.ok(); ++i) {
            reader.text8(ids.emplace_back());
        }
    }
    if (!reader.atEnd()) {
        host.malformed(during, reader.problem());
        throw Error(status::callFailed, host.failure());
    }
    if (failed(listed)) {
        throw Error(listed, message);
    }
    return ids;
}

bool pingIsolated(Dispatch& object, std::span<const unsigned char> bytes) {
    // An object made any other way, such as a local server created directly, has no channel and
    // gives null here.
    auto* isolated = dynamic_cast<IsolatedObject*>(&object);
    if (isolated == nullptr) {
        return false;
    }
    HostConnection& host = isolated->host();
    auto writer = host.begin(Type::ping);
    for (const unsigned char byte : bytes) {
        writer.u8(byte);
    }
    writer.finish();
    if (!host.exchange("during a ping")) {
        return false;
    }
    const auto answer = host.answer();
    // The sizes are compared first, so memcmp does not read past the shorter of the two.
    return answer.size() == bytes.size() && std::memcmp(answer.data(), bytes.data(), bytes.size()) == 0;
}

IsolatedObjectFactory::IsolatedObjectFactory(IsolationOptions options)
    : IsolatedObjectFactory(isolation::makeIsolationBackend(), std::move(options)) {}

IsolatedObjectFactory::IsolatedObjectFactory(std::unique_ptr<isolation::IsolationBackend> backend,
                                             IsolationOptions options)
    : backend_(std::move(backend)), options_(std::move(options)) {
    // setOwnerWindow uses this pointer without a test, so it has to be set before the constructor
    // ends. Copies of the options share the one id, which is how a later change reaches objects
    // already made.
    if (!options_.ownerWindow) {
        options_.ownerWindow = std::make_shared<OwnerWindowId>();
    }
}

IsolatedObjectFactory::~IsolatedObjectFactory() = default;

void IsolatedObjectFactory::prepare(const std::string& progId) {
    // The backend fills pending_ through the reference, and create() passes the same slot, so a
    // creation started here can be taken over there.
    backend_->prepare(progId, options_, pending_);
}

std::unique_ptr<Dispatch> IsolatedObjectFactory::create(const std::string& progId) {
    return backend_->create(progId, options_, pending_);
}

void IsolatedObjectFactory::setOwnerWindow(std::uint64_t window) {
    options_.ownerWindow->set(window);
}

} // namespace automation
