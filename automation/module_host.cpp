#include "module_host.h"

#include "automation/ascii_case.h"
#include "automation/error.h"
#include "automation/registry.h"
#include "host_strings.h"

#include "automation/abi_values.h"
#include "automation/file_checks.h"
#include "automation/small_array.h"
#include "platform/files/ini_file.h"

#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <span>

namespace automation {

namespace {

std::string quoted(const std::filesystem::path& path) {
    std::string text = path.string();
    text.insert(text.begin(), '"');
    text.push_back('"');
    return text;
}

std::string statusText(Status s) {
    const std::string name = statusName(s);
    return name.empty() ? statusHex(s) : name + " (" + statusHex(s) + ")";
}

std::string joined(const std::vector<std::string>& items) {
    std::string out;
    for (const auto& item : items) {
        out += (out.empty() ? "" : ", ") + item;
    }
    return out;
}

std::vector<std::string> progIdsOf(const dt_module& module) {
    std::vector<std::string> ids;
    for (const char* const* id = module.progids; id != nullptr && *id != nullptr; ++id) {
        ids.emplace_back(*id);
    }
    return ids;
}

// Modules are never unloaded: objects and the host table they hold must stay
// valid for the whole run, and loading once makes repeated creation cheap.
struct ModuleCache {
    std::mutex mutex;
    std::map<std::filesystem::path, const dt_module*> loaded;
};

ModuleCache& cache() {
    static ModuleCache instance;
    return instance;
}

// Reads exactly size bytes at offset; false when the file ends before.
bool readAt(int fd, void* buffer, std::size_t size, off_t offset) {
    auto* out = static_cast<unsigned char*>(buffer);
    while (size > 0) {
        const ssize_t got = pread(fd, out, size, offset);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return false;
        }
        out += got, size -= static_cast<std::size_t>(got), offset += got;
    }
    return true;
}

// The loader maps a module without checking that the file holds everything
// its headers promise; a truncated copy then faults (SIGBUS) inside dlopen.
// So every table and loaded segment must lie within the file. Returns what
// is wrong, or nothing.
std::optional<std::string> elfProblem(int fd, std::uint64_t fileSize) {
    unsigned char magic[SELFMAG] = {};
    if (!readAt(fd, magic, sizeof magic, 0) || std::memcmp(magic, ELFMAG, SELFMAG) != 0) {
        return std::nullopt; // not ELF at all: the loader says so itself
    }
    Elf64_Ehdr header{};
    if (!readAt(fd, &header, sizeof header, 0)) {
        return "is truncated (" + std::to_string(fileSize) +
               " bytes; an interrupted copy?): too short for its header";
    }
    if (header.e_ident[EI_CLASS] != ELFCLASS64) {
        return "is not a 64-bit shared library";
    }
    const auto within = [&](std::uint64_t offset, std::uint64_t count, std::uint64_t entrySize) {
        return offset <= fileSize && count <= (fileSize - offset) / std::max<std::uint64_t>(entrySize, 1);
    };
    const std::string truncated = "is truncated (" + std::to_string(fileSize) +
                                  " bytes; an interrupted copy?): its headers reach beyond its end";
    if (!within(header.e_phoff, header.e_phnum, header.e_phentsize) ||
        !within(header.e_shoff, header.e_shnum, header.e_shentsize)) {
        return truncated;
    }
    if (header.e_phentsize != sizeof(Elf64_Phdr)) {
        return "has program headers of an unknown size";
    }
    for (std::uint16_t i = 0; i < header.e_phnum; ++i) {
        Elf64_Phdr segment{};
        if (!readAt(fd, &segment, sizeof segment, static_cast<off_t>(header.e_phoff + i * sizeof segment))) {
            return truncated;
        }
        if (segment.p_offset > fileSize || segment.p_filesz > fileSize - segment.p_offset) {
            return truncated;
        }
    }
    return std::nullopt;
}

// A module file must be a regular file holding all of itself before the
// loader sees it: a FIFO would block dlopen, a truncated file crashes it.
void checkModuleFile(const std::filesystem::path& file) {
    if (!isRegularFileOrAbsent(file, "module file", status::classNotRegistered)) {
        throw Error(status::classNotRegistered, "module file " + quoted(file) + " does not exist");
    }
    // Non-blocking: the file may have been swapped for a FIFO since the check.
    const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        throw Error(status::classNotRegistered,
                    "cannot open module file " + quoted(file) + ": " + std::strerror(errno));
    }
    struct stat info {};
    std::optional<std::string> problem;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        problem = "is not a regular file";
    } else {
        problem = elfProblem(fd, static_cast<std::uint64_t>(info.st_size));
    }
    ::close(fd);
    if (problem) {
        throw Error(status::classNotRegistered, "module file " + quoted(file) + " " + *problem);
    }
}

// Calls the module's entry point; a C++ exception from it is a refusal.
const dt_module* enterModule(dt_module_entry_fn entry, std::string& thrown) {
    try {
        return entry(&moduleHostTable());
    } catch (const std::exception& e) {
        thrown = e.what();
    } catch (...) {
        thrown = "an unknown exception";
    }
    return nullptr;
}

const dt_module& loadUncached(const std::filesystem::path& file) {
    checkModuleFile(file);
    dlerror();
    void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* reason = dlerror();
        throw Error(status::classNotRegistered,
                    "cannot load module " + quoted(file) + ": " + (reason ? reason : "unknown loader error"));
    }
    // Rejected modules are unloaded again: nothing of theirs is in use yet.
    const auto reject = [&](const std::string& why) {
        dlclose(handle);
        throw Error(status::classNotRegistered, "module " + quoted(file) + " " + why);
    };
    void* symbol = dlsym(handle, DT_MODULE_ENTRY_NAME);
    if (symbol == nullptr) {
        reject("has no entry point " DT_MODULE_ENTRY_NAME "; it is not a component module");
    }
    dt_module_entry_fn entry = nullptr;
    static_assert(sizeof entry == sizeof symbol);
    std::memcpy(&entry, &symbol, sizeof entry);
    std::string thrown;
    const dt_module* module = enterModule(entry, thrown);
    if (!thrown.empty()) {
        reject("threw a C++ exception from its entry point: " + thrown);
    }
    if (module == nullptr) {
        reject("refused this host (ABI version " + std::to_string(DT_ABI_VERSION) + ")");
    }
    if (module->abi_version != DT_ABI_VERSION) {
        reject("was built for ABI version " + std::to_string(module->abi_version) +
               ", this host speaks version " + std::to_string(DT_ABI_VERSION));
    }
    if (module->progids == nullptr || module->create == nullptr) {
        reject("describes itself incompletely (no ProgID list or no create function)");
    }
    return *module;
}

// ---- Marshalling ------------------------------------------------------------

// Argument lists of this size or less live on the stack: a member access
// then makes no heap allocation of its own.
constexpr std::size_t inlineArgs = 6;

// Where a by-reference argument points during a call: a slot the host owns,
// wider than any by-reference kind, so that a component writing the wrong
// kind through the pointer stays inside it and is caught afterwards.
struct RefSlot {
    alignas(std::int64_t) unsigned char bytes[sizeof(std::int64_t)] = {};
    template <class T> T read() const {
        static_assert(sizeof(T) <= sizeof bytes);
        T value;
        std::memcpy(&value, bytes, sizeof value);
        return value;
    }
    template <class T> void write(T value) {
        static_assert(sizeof(T) <= sizeof bytes);
        std::memcpy(bytes, &value, sizeof value);
    }
    template <class T> T* as() { return reinterpret_cast<T*>(bytes); }
    // Whether anything was written past the first `used` bytes.
    bool spillsPast(std::size_t used) const {
        unsigned char past = 0;
        for (std::size_t i = used; i < sizeof bytes; ++i) {
            past |= bytes[i];
        }
        return past != 0;
    }
};
static_assert(sizeof(dt_str) <= sizeof(RefSlot::bytes));

// What the host sent for one argument, kept apart from what the component
// can reach.
struct SentArg {
    std::uint16_t vt = DT_VT_EMPTY; // the kind as handed over
    dt_str ownText = nullptr;       // the text the host made for it, if any
    RefSlot slot;                   // the by-reference target
};

// The dt_variant form of a call's arguments. The component gets copies that
// point into host-owned slots; after the call the host checks what the
// component did with them, copies by-reference values back only when every
// rule held, and frees only the texts it made itself.
class MarshalledArgs {
public:
    explicit MarshalledArgs(std::span<Variant> args)
        : args_(args), values_(args.size()), sent_(args.size()) {}

    ~MarshalledArgs() {
        if (!sentText_) {
            return;
        }
        for (std::size_t i = 0; i < sent_.size(); ++i) {
            const SentArg& sent = sent_[i];
            if (sent.vt == (DT_VT_STR | DT_VT_BYREF)) {
                // A replacement the component made is ours now; anything else
                // there is not freed (freeHostStr ignores it).
                if (const dt_str now = sent.slot.read<dt_str>(); now != sent.ownText) {
                    freeHostStr(now);
                }
            }
            if (sent.ownText != nullptr) {
                freeHostStr(sent.ownText);
            }
        }
    }

    MarshalledArgs(const MarshalledArgs&) = delete;
    MarshalledArgs& operator=(const MarshalledArgs&) = delete;

    // Throws automation::Error for a reference without a target or when
    // memory runs out; what was made so far is still freed.
    void fill() {
        for (std::size_t i = 0; i < args_.size(); ++i) {
            fillOne(i);
        }
    }

    dt_variant* data() { return values_.data(); }

    // Whether the component kept every rule with the arguments.
    bool keptRules() const {
        for (std::size_t i = 0; i < sent_.size(); ++i) {
            if (breachOf(i) != Breach::none) {
                return false;
            }
        }
        return true;
    }

    // The first rule the component broke with the arguments.
    std::string brokenRule() const {
        for (std::size_t i = 0; i < sent_.size(); ++i) {
            if (const Breach breach = breachOf(i); breach != Breach::none) {
                return "argument " + std::to_string(i + 1) + ": " + describe(breach, i);
            }
        }
        return {};
    }

    // By-reference values go back to the caller only after a successful
    // call that kept every rule.
    void copyBack() {
        for (std::size_t i = 0; i < args_.size(); ++i) {
            const auto* reference = std::get_if<Reference>(&args_[i].storage());
            if (reference == nullptr) {
                continue;
            }
            const RefSlot& slot = sent_[i].slot;
            std::visit(
                [&](const auto& ref) {
                    using T = std::remove_pointer_t<decltype(ref.target)>;
                    if constexpr (std::is_same_v<T, std::u16string>) {
                        *ref.target = abiText(slot.read<dt_str>());
                    } else {
                        using Abi = AbiReference<T>;
                        *ref.target = Abi::value(slot.read<typename Abi::Stored>());
                    }
                },
                *reference);
        }
    }

private:
    template <class T> static T* target(Ref<T> ref) {
        if (ref.target == nullptr) {
            throw Error(status::invalidArg, "by-reference argument without a variable");
        }
        return ref.target;
    }

    enum class Breach {
        none,
        kindChanged,
        valueReplaced,
        writtenPast,
        lentTextFreed,
        foreignText,
        lengthChanged
    };

    // Only what the host relies on is checked: the kind, and every pointer it
    // handed over (a text it made, a slot it owns). A plain number the
    // component overwrites in its copy is never read back.
    Breach breachOf(std::size_t i) const {
        const SentArg& sent = sent_[i];
        const dt_variant& now = values_[i];
        if (now.vt != sent.vt) {
            return Breach::kindChanged;
        }
        const auto pointsAt = [](const void* pointer, const void* expected) { return pointer == expected; };
        switch (now.vt) {
        case DT_VT_STR:
            if (!pointsAt(now.u.str, sent.ownText)) {
                return Breach::valueReplaced;
            }
            if (isHostStr(sent.ownText)) {
                return Breach::none;
            }
            return hostStrLengthChanged(sent.ownText) ? Breach::lengthChanged : Breach::lentTextFreed;
        case DT_VT_STR | DT_VT_BYREF:
            if (!pointsAt(now.u.pstr, sent.slot.bytes)) {
                return Breach::valueReplaced;
            }
            if (isHostStr(sent.slot.read<dt_str>())) {
                return Breach::none;
            }
            return hostStrLengthChanged(sent.slot.read<dt_str>()) ? Breach::lengthChanged
                                                                  : Breach::foreignText;
        // Each by-reference kind a case of this one switch: every access
        // with a variable comes through here.
        case DT_VT_I4 | DT_VT_BYREF:
            return referenceBreach<std::int32_t>(now, sent);
        case DT_VT_UI1 | DT_VT_BYREF:
            return referenceBreach<std::uint8_t>(now, sent);
        case DT_VT_I8 | DT_VT_BYREF:
            return referenceBreach<std::int64_t>(now, sent);
        case DT_VT_I2 | DT_VT_BYREF:
            return referenceBreach<std::int16_t>(now, sent);
        case DT_VT_R8 | DT_VT_BYREF:
            return referenceBreach<double>(now, sent);
        case DT_VT_BOOL | DT_VT_BYREF:
            return referenceBreach<bool>(now, sent);
        case DT_VT_CY | DT_VT_BYREF:
            return referenceBreach<Currency>(now, sent);
        case DT_VT_DATE | DT_VT_BYREF:
            return referenceBreach<Date>(now, sent);
        default:
            return Breach::none;
        }
    }

    // A by-reference number, boolean, amount or date: the pointer must still
    // be the host's slot, and nothing written past the variable.
    template <class T> static Breach referenceBreach(const dt_variant& now, const SentArg& sent) {
        using Abi = AbiReference<T>;
        if (static_cast<const void*>(now.u.*Abi::member) != sent.slot.bytes) {
            return Breach::valueReplaced;
        }
        return sent.slot.spillsPast(sizeof(typename Abi::Stored)) ? Breach::writtenPast : Breach::none;
    }

    std::string describe(Breach breach, std::size_t i) const {
        const std::uint16_t sentKind = sent_[i].vt;
        const std::uint16_t kindNow = values_[i].vt;
        switch (breach) {
        case Breach::kindChanged:
            return "the component changed its kind from " + kindName(sentKind) + " to " + kindName(kindNow);
        case Breach::valueReplaced:
            return "the component replaced the " + kindName(kindNow) +
                   " the host sent with a value of its own";
        case Breach::writtenPast:
            return "the component wrote more than a " + kindName(kindNow & ~DT_VT_BYREF) +
                   " through the reference";
        case Breach::lentTextFreed:
            return "the component freed a text it was only lent";
        case Breach::lengthChanged:
            return "the component changed the length stored in front of the text";
        case Breach::foreignText:
            return "the component stored something that is not a text made with alloc_str "
                   "(a number, a freed text or a pointer of its own) through the reference";
        case Breach::none:
            break;
        }
        return {};
    }

    // Writes the argument straight into what the component sees; the kind is
    // read back from there (a plain number is never read back: reading a
    // value through a wider load right after it was stored stalls the
    // processor, on every access).
    void fillOne(std::size_t i) {
        SentArg& sent = sent_[i];
        dt_variant& out = values_[i];
        if (const auto* reference = std::get_if<Reference>(&args_[i].storage())) {
            std::visit(
                [&](const auto& ref) {
                    using T = std::remove_pointer_t<decltype(ref.target)>;
                    if constexpr (std::is_same_v<T, std::u16string>) {
                        sent.ownText = makeHostStr(*target(ref));
                        sent.slot.write(sent.ownText);
                        out.u.pstr = sent.slot.as<dt_str>(), out.vt = DT_VT_STR | DT_VT_BYREF;
                    } else {
                        using Abi = AbiReference<T>;
                        using Stored = typename Abi::Stored;
                        sent.slot.write(Abi::stored(*target(ref)));
                        out.u.*Abi::member = sent.slot.as<Stored>();
                        out.vt = static_cast<std::uint16_t>(Abi::vt | DT_VT_BYREF);
                    }
                },
                *reference);
        } else {
            toAbiValue(args_[i], out, &makeHostStr);
            if (out.vt == DT_VT_STR) {
                sent.ownText = out.u.str;
            }
        }
        sent.vt = out.vt;
        sentText_ = sentText_ || sent.ownText != nullptr;
    }

    std::span<Variant> args_;
    automation::SmallArray<dt_variant, inlineArgs> values_; // what the component sees and may scribble on
    automation::SmallArray<SentArg, inlineArgs> sent_; // sized once: the component holds pointers into it
    bool sentText_ = false;                            // whether any text went out, which must be freed
};

// Takes over what a component put into a result or an exception record, so
// that it is freed whatever happens next.
struct ReturnedTexts {
    dt_variant result{};
    dt_exception exception{};

    ReturnedTexts() = default;
    ReturnedTexts(const ReturnedTexts&) = delete;
    ReturnedTexts& operator=(const ReturnedTexts&) = delete;
    // The result's pointer is read only when it holds one: reading eight bytes
    // where a component has just stored four stalls the processor.
    ~ReturnedTexts() {
        if (result.vt == DT_VT_STR && result.u.str != nullptr) {
            freeHostStr(result.u.str);
        }
        if (exception.source != nullptr) {
            freeHostStr(exception.source);
        }
        if (exception.description != nullptr) {
            freeHostStr(exception.description);
        }
    }
};

// Stores a component's result; false for a kind a result cannot have or a
// text the host did not make.
bool takeResult(const dt_variant& v, Variant& out) {
    if (v.vt == DT_VT_STR && !isHostStr(v.u.str)) {
        return false;
    }
    return fromAbiValue(v, out);
}

// An answer of a kind the bench does not take (an object, an array, a
// reference, a kind no one defined) fails the call, saying which kind.
Status unconvertedAnswer(ExceptionInfo& exception, const dt_variant& answer) {
    const std::string why = answer.vt == DT_VT_STR ? "the answer is a text not made with alloc_str"
                                                   : unconvertedKindText(answer.vt);
    exception = ExceptionInfo{0, u"drvtest host", fromUtf8(why)};
    return status::typeMismatch;
}

// The text of an exception record field; a pointer the host did not make is
// not read.
std::u16string exceptionText(const dt_str text) {
    return isHostStr(text) ? abiText(text) : u"(not a text made with alloc_str)";
}

// A failure the host found in what a component did, reported like the
// component's own exception so that the message names it (when the caller
// keeps a record).
Status brokeTheRules(ExceptionInfo* exception, const std::string& what) {
    if (exception != nullptr) {
        *exception = ExceptionInfo{0, u"drvtest host", std::u16string(callingRulesBroken) + fromUtf8(what)};
    }
    return status::fail;
}

// Runs one call into a component. A C++ exception must not cross the C
// interface; when a module lets one out anyway, it becomes a failure here
// instead of unwinding through the host.
template <class Call> Status callComponent(ExceptionInfo* exception, Call call) {
    try {
        return call();
    } catch (const std::exception& e) {
        return brokeTheRules(exception, std::string("it threw a C++ exception: ") + e.what());
    } catch (...) {
        return brokeTheRules(exception, "it threw a C++ exception");
    }
}

class ModuleObject : public Dispatch {
public:
    explicit ModuleObject(dt_object* object) : object_(object) {}
    ~ModuleObject() override {
        callComponent(nullptr, [&] { return static_cast<Status>(object_->vtbl->release(object_)); });
    }
    ModuleObject(const ModuleObject&) = delete;
    ModuleObject& operator=(const ModuleObject&) = delete;

    Status lookup(std::u16string_view name, DispId& id) override {
        return callComponent(nullptr, [&] {
            return object_->vtbl->get_id(object_, reinterpret_cast<const dt_char*>(name.data()),
                                         static_cast<std::uint32_t>(name.size()), &id);
        });
    }

    Status invoke(DispId id, std::uint32_t flags, std::span<Variant> args, Variant* result,
                  ExceptionInfo& exception) override {
        MarshalledArgs marshalled(args);
        try {
            marshalled.fill();
        } catch (const Error& e) {
            return e.status();
        }
        const dt_invoke_args callArgs{marshalled.data(), static_cast<std::uint32_t>(args.size()),
                                      (flags & invokePropertyPut) ? 1 : 0};
        ReturnedTexts returned;
        const Status s = callComponent(&exception, [&] {
            return object_->vtbl->invoke(object_, id, flags, &callArgs, result ? &returned.result : nullptr,
                                         &returned.exception);
        });
        if (!marshalled.keptRules()) {
            return brokeTheRules(&exception, marshalled.brokenRule());
        }
        if (s == status::exception) {
            exception = ExceptionInfo{returned.exception.scode, exceptionText(returned.exception.source),
                                      exceptionText(returned.exception.description)};
        }
        if (failed(s)) {
            return s;
        }
        if (result != nullptr && returned.result.vt == DT_VT_STR &&
            hostStrLengthChanged(returned.result.u.str)) {
            return brokeTheRules(&exception,
                                 "the component changed the length stored in front of the text it answered");
        }
        if (result != nullptr && !takeResult(returned.result, *result)) {
            return unconvertedAnswer(exception, returned.result);
        }
        marshalled.copyBack();
        return s;
    }

private:
    dt_object* object_;
};

} // namespace

const dt_module& loadComponentModule(const std::filesystem::path& module) {
    const std::filesystem::path file = std::filesystem::absolute(module).lexically_normal();
    ModuleCache& c = cache();
    std::lock_guard lock(c.mutex);
    if (const auto found = c.loaded.find(file); found != c.loaded.end()) {
        return *found->second;
    }
    const dt_module& loaded = loadUncached(file);
    c.loaded.emplace(file, &loaded);
    return loaded;
}

std::vector<std::string> moduleProgIds(const std::filesystem::path& module) {
    return progIdsOf(loadComponentModule(module));
}

std::unique_ptr<Dispatch> createFromModule(const std::filesystem::path& module, const std::string& progId) {
    const dt_module& description = loadComponentModule(module);
    const std::vector<std::string> served = progIdsOf(description);
    if (std::none_of(served.begin(), served.end(),
                     [&](const std::string& id) { return files::sameAsciiText(id, progId); })) {
        throw Error(status::classNotRegistered, "module " + quoted(module) + " does not serve ProgID \"" +
                                                    progId + "\" (it serves: " + joined(served) + ")");
    }
    dt_object* object = nullptr;
    ExceptionInfo thrown;
    const Status s = callComponent(&thrown, [&] { return description.create(progId.c_str(), &object); });
    if (failed(s) || object == nullptr) {
        const std::string cause = !thrown.description.empty() ? toUtf8(thrown.description) : statusText(s);
        throw Error(failed(s) ? s : status::fail,
                    "module " + quoted(module) + " failed to create \"" + progId + "\": " + cause);
    }
    const dt_object_vtbl* table = object->vtbl;
    if (table == nullptr || table->add_ref == nullptr || table->release == nullptr ||
        table->get_id == nullptr || table->invoke == nullptr) {
        // Without a release function the object cannot be given back; it is
        // left to the module rather than freed by a guess.
        if (table != nullptr && table->release != nullptr) {
            callComponent(&thrown, [&] { return static_cast<Status>(table->release(object)); });
        }
        throw Error(status::fail,
                    "module " + quoted(module) + " created \"" + progId + "\" with " +
                        (table == nullptr ? "no function table" : "an incomplete function table"));
    }
    return std::make_unique<ModuleObject>(object);
}

ModuleHost::ModuleHost() : finder_(&findModule), searchesRegistries_(true) {}

ModuleHost::ModuleHost(ModuleFinder finder) : finder_(std::move(finder)) {}

std::filesystem::path requireModule(const ModuleHost::ModuleFinder& finder, bool searchesRegistries,
                                    const std::string& progId) {
    if (auto module = finder(progId))
        return std::move(*module);
    std::string where;
    if (searchesRegistries) {
        std::vector<std::string> files;
        for (const auto& file : registrySearchPath()) {
            files.push_back(file.string());
        }
        where = " in any of: " + joined(files);
    }
    throw Error(status::invalidClassString, "ProgID \"" + progId + "\" is not registered" + where);
}

std::unique_ptr<Dispatch> ModuleHost::create(const std::string& progId) {
    const std::filesystem::path module = requireModule(finder_, searchesRegistries_, progId);
    try {
        return createFromModule(module, progId);
    } catch (const Error& e) {
        throw Error(e.status(), "cannot create \"" + progId + "\": " + e.what());
    }
}

std::unique_ptr<ObjectFactory> makeDefaultObjectFactory() {
    return std::make_unique<ModuleHost>();
}

std::unique_ptr<ObjectFactory> makeModuleObjectFactory(const ModuleFile& file) {
    return std::make_unique<ModuleHost>(
        [module = file.module](const std::string&) { return std::optional<std::filesystem::path>(module); });
}

} // namespace automation
