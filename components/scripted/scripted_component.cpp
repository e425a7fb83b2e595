// A component whose every answer is set by tests and which records every call
// it receives. It serves both the scripted ProgID and the driver's ProgID, so
// the bench can run against it without a device.
#include "scripted_control.h"

#include "automation/ascii_case.h"
#include "automation/error.h"
#include "component_support.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <set>

namespace scripted {

namespace {

using automation::asciiLowered;

// One scripted failure. A member can hold several of these, and State::invoke tries them in the
// order they were added.
struct Failure {
    automation::Status status;
    std::u16string description;
    int occurrence;    // 1-based; 0 for every invoke
    std::int32_t code; // the component's own error number with DISP_E_EXCEPTION
};

// The script and the record that all objects of the module share. Script entries are keyed by the
// lower-cased member name, while calls_ and lookups_ keep the caller's spelling. The public
// members that touch the containers take mutex_ themselves, and std::mutex is not recursive, so
// none of them may call another while holding it.
class State : public Control {
public:
    // Leaves liveObjects_ alone, because objects created before the reset still exist and will be
    // counted down when they are released.
    void reset() override {
        std::lock_guard lock(mutex_);
        results_.clear();
        properties_.clear();
        writeBacks_.clear();
        positionalWriteBacks_.clear();
        duringCalls_.clear();
        failedLookups_.clear();
        failures_.clear();
        invokeCounts_.clear();
        calls_.clear();
        lookups_.clear();
    }

    void setResult(const std::string& member, automation::Variant value) override {
        std::lock_guard lock(mutex_);
        results_[asciiLowered(member)] = std::move(value);
    }

    void failLookup(const std::string& member) override {
        std::lock_guard lock(mutex_);
        failedLookups_.insert(asciiLowered(member));
    }

    // Adds a rule instead of replacing earlier ones. Occurrences count from the last reset, not
    // from this call: after two invokes of a member, a rule for occurrence 3 hits the next one and
    // a rule for occurrence 1 no longer fires.
    void failInvoke(const std::string& member, automation::Status status, std::u16string description,
                    int occurrence, std::int32_t code) override {
        std::lock_guard lock(mutex_);
        failures_[asciiLowered(member)].push_back(Failure{status, std::move(description), occurrence, code});
    }

    void setWriteBacks(const std::string& member, std::vector<automation::Variant> values) override {
        std::lock_guard lock(mutex_);
        positionalWriteBacks_[asciiLowered(member)] = std::move(values);
    }

    void setWriteBack(const std::string& member, automation::Variant value) override {
        std::lock_guard lock(mutex_);
        writeBacks_[asciiLowered(member)] = std::move(value);
    }

    void setDuringCall(const std::string& member, std::function<void()> action) override {
        std::lock_guard lock(mutex_);
        duringCalls_[asciiLowered(member)] = std::move(action);
    }

    // Runs the member's during-call action, outside the lock so that it may
    // use the control itself.
    void runDuringCall(const std::string& name) {
        // Holds a copy, so the action may replace its own entry or call reset() while it runs.
        std::function<void()> action;
        {
            std::lock_guard lock(mutex_);
            if (const auto found = duringCalls_.find(asciiLowered(name)); found != duringCalls_.end())
                action = found->second;
        }
        if (action)
            action();
    }

    // Returns a copy, so the caller's list does not change when further invokes arrive.
    std::vector<Call> calls() const override {
        std::lock_guard lock(mutex_);
        return calls_;
    }

    std::vector<std::string> lookups() const override {
        std::lock_guard lock(mutex_);
        return lookups_;
    }

    int liveObjects() const override { return liveObjects_; }

    // Records the lookup; false when the test made this name unknown.
    bool lookup(const std::string& name) {
        std::lock_guard lock(mutex_);
        // Recorded before the verdict, so names that fail to resolve are listed too.
        lookups_.push_back(name);
        return !failedLookups_.contains(asciiLowered(name));
    }

    // Plays one invoke in a fixed order: record, check a put's argument count, write back, count,
    // fail, then store or answer. The lock is held throughout and is released by unwinding when a
    // failure throws.
    automation::Variant invoke(const std::string& name, std::uint32_t flags,
                               std::span<component::Param> args) {
        std::lock_guard lock(mutex_);
        const bool isPut = (flags & DT_INVOKE_PROPERTYPUT) != 0;
        Call call{name, flags, {}, isPut};
        // Taken before any write-back, so the record shows the values the caller passed in.
        for (const component::Param& p : args) {
            call.args.push_back(Arg{p.vt(), p.value()});
        }
        calls_.push_back(call);

        const std::string key = asciiLowered(name);
        // The malformed put is already recorded, but it throws before the counter moves and so
        // uses up no occurrence.
        if (isPut && args.size() != 1) {
            throw automation::Error(automation::status::badParamCount, "a put takes one value");
        }
        // Written before a scripted failure: a real component may change a
        // by-reference argument and still fail, and the host must cope.
        if (const auto wb = writeBacks_.find(key);
            wb != writeBacks_.end() && !args.empty() && args.front().isByRef()) {
            args.front().writeBack(wb->second);
        }
        // Runs after the single write-back, so when both are set for a member, the positional
        // value is the one left in the first argument. Surplus values or arguments on either side
        // are ignored.
        if (const auto wb = positionalWriteBacks_.find(key); wb != positionalWriteBacks_.end()) {
            for (std::size_t i = 0; i < wb->second.size() && i < args.size(); ++i) {
                if (args[i].isByRef() && wb->second[i].kind() != automation::VarKind::Empty) {
                    args[i].writeBack(wb->second[i]);
                }
            }
        }
        // A new key starts at 0, so the first invoke is occurrence 1. Reads, puts and method calls
        // of a member share this count, whatever the spelling.
        const int occurrence = ++invokeCounts_[key];
        if (const auto rules = failures_.find(key); rules != failures_.end()) {
            // The first matching rule wins. With rules for occurrence 2 and then 0, the second
            // invoke fails by the first rule and all others by the second; in the reverse order
            // the rule for 2 would never be reached.
            for (const Failure& f : rules->second) {
                if (f.occurrence == 0 || f.occurrence == occurrence) {
                    fail(name, f);
                }
            }
        }

        if (isPut) {
            // Uses the recorded entry value, since a write-back may have changed the argument by
            // now. A put that was made to fail does not get here and leaves the old value in
            // place.
            properties_[key] = call.args.front().value;
            return {};
        }
        // A set result outranks a stored property: later puts are still stored, but reads keep
        // answering the result until reset.
        if (const auto r = results_.find(key); r != results_.end()) {
            return r->second;
        }
        // Without a set result, a read answers the last value put, or an empty value if there was
        // none; an invoke without the get flag answers integer 0.
        if (flags & DT_INVOKE_PROPERTYGET) {
            const auto p = properties_.find(key);
            return p != properties_.end() ? p->second : automation::Variant();
        }
        return automation::Variant(std::int32_t{0});
    }

    void objectCreated() { ++liveObjects_; }
    void objectReleased() { --liveObjects_; }

private:
    // The description and code travel only with the exception status; other statuses carry a
    // generated message naming the member.
    [[noreturn]] static void fail(const std::string& name, const Failure& f) {
        if (f.status == automation::status::exception) {
            throw component::Exception(f.description, f.code, u"DrvTest.Scripted");
        }
        throw automation::Error(f.status, "scripted failure of " + name);
    }

    mutable std::mutex mutex_;
    std::map<std::string, automation::Variant> results_;
    std::map<std::string, automation::Variant> properties_;
    std::map<std::string, automation::Variant> writeBacks_;
    std::map<std::string, std::vector<automation::Variant>> positionalWriteBacks_;
    std::map<std::string, std::function<void()>> duringCalls_;
    std::set<std::string> failedLookups_;
    std::map<std::string, std::vector<Failure>> failures_;
    std::map<std::string, int> invokeCounts_;
    std::vector<Call> calls_;
    std::vector<std::string> lookups_;
    // Atomic because objects count themselves in and out without taking mutex_.
    std::atomic<int> liveObjects_{0};
};

// Built on first use and shared by the objects and the exported control function, so a test can
// set answers before an object exists.
State& state() {
    static State instance;
    return instance;
}

// Knows every name; each distinct spelling gets its own id so that the
// recorded calls show the name exactly as the caller looked it up.
class ScriptedObject : public component::Object {
public:
    ScriptedObject() { state().objectCreated(); }
    ~ScriptedObject() override { state().objectReleased(); }

    // Ids are positions in names_ plus one. Looking up "Open", "open" and "Open" gives 1, 2 and 1;
    // both ids reach the same script entries, as State lowers the name. Names are never removed,
    // so an id stays valid for the object's lifetime, across a reset too.
    std::optional<dt_dispid> findMember(std::u16string_view name) override {
        const std::string utf8 = automation::toUtf8(name);
        if (!state().lookup(utf8)) {
            return std::nullopt;
        }
        auto found = std::ranges::find(names_, utf8);
        if (found == names_.end()) {
            found = names_.insert(names_.end(), utf8);
        }
        return static_cast<dt_dispid>(found - names_.begin()) + 1;
    }

    automation::Variant invokeMember(dt_dispid id, std::uint32_t flags,
                                     std::span<component::Param> args) override {
        if (id < 1 || static_cast<std::size_t>(id) > names_.size()) {
            throw automation::Error(automation::status::memberNotFound, "no member with this id");
        }
        const std::string& name = names_[static_cast<std::size_t>(id) - 1];
        // Comes before the invoke is recorded, so calls made by the action appear ahead of this
        // one in calls(), and answers it sets already apply to this invoke.
        state().runDuringCall(name);
        return state().invoke(name, flags, args);
    }

private:
    std::vector<std::string> names_;
};

std::unique_ptr<component::Object> makeScripted() {
    return std::make_unique<ScriptedObject>();
}

} // namespace

} // namespace scripted

// The pointer refers to a static object, so the caller must not delete it.
extern "C" DT_EXPORT scripted::Control* drvtest_scripted_control() {
    return &scripted::state();
}

DRVTEST_COMPONENT_MODULE({"DrvTest.Scripted", &scripted::makeScripted},
                         {"AddIn.tarvik_v2019y", &scripted::makeScripted})
