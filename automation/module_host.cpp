#include "module_host.h"

#include "automation/ascii_case.h"
#include "automation/error.h"
#include "automation/registry.h"
#include "host_strings.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>

namespace automation {

namespace {

std::string quoted(const std::filesystem::path& path) {
    return "\"" + path.string() + "\"";
}

std::string statusText(Status s) {
    const std::string name = statusName(s);
    return name.empty() ? statusHex(s) : name + " (" + statusHex(s) + ")";
}

bool sameProgId(std::string_view a, std::string_view b) {
    return equalIgnoringAsciiCase(a, b);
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

const dt_module& loadUncached(const std::filesystem::path& file) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) {
        throw Error(status::classNotRegistered, "module file " + quoted(file) + " does not exist");
    }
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
    const dt_module* module = entry(&moduleHostTable());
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

// The dt_variant form of a call's arguments. Owns every text it makes and
// frees it on destruction, on every path.
class MarshalledArgs {
public:
    explicit MarshalledArgs(std::span<Variant> args)
        : args_(args), values_(args.size(), dt_variant{}), byRefTexts_(args.size(), nullptr) {}

    ~MarshalledArgs() {
        for (std::size_t i = 0; i < values_.size(); ++i) {
            if (values_[i].vt == DT_VT_STR) {
                freeHostStr(values_[i].u.str);
            }
            // The component may have replaced the text; whatever is there now is ours.
            freeHostStr(byRefTexts_[i]);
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

    // By-reference text goes back to the caller only after a successful call.
    void copyBackTexts() {
        for (std::size_t i = 0; i < args_.size(); ++i) {
            if (auto* ref = std::get_if<Ref<std::u16string>>(&args_[i].storage())) {
                *ref->target = hostStrText(byRefTexts_[i]);
            }
        }
    }

private:
    template <class T> static T* target(Ref<T> ref) {
        if (ref.target == nullptr) {
            throw Error(status::invalidArg, "by-reference argument without a variable");
        }
        return ref.target;
    }

    void fillOne(std::size_t i) {
        dt_variant& out = values_[i];
        std::visit(
            [&](const auto& x) {
                using T = std::decay_t<decltype(x)>;
                if constexpr (std::is_same_v<T, std::monostate>) {
                    out.vt = DT_VT_EMPTY;
                } else if constexpr (std::is_same_v<T, std::int32_t>) {
                    out.u.i4 = x, out.vt = DT_VT_I4;
                } else if constexpr (std::is_same_v<T, std::uint8_t>) {
                    out.u.ui1 = x, out.vt = DT_VT_UI1;
                } else if constexpr (std::is_same_v<T, std::int64_t>) {
                    out.u.i8 = x, out.vt = DT_VT_I8;
                } else if constexpr (std::is_same_v<T, double>) {
                    out.u.r8 = x, out.vt = DT_VT_R8;
                } else if constexpr (std::is_same_v<T, bool>) {
                    out.u.boolv = static_cast<std::int16_t>(x ? -1 : 0), out.vt = DT_VT_BOOL;
                } else if constexpr (std::is_same_v<T, ErrorCode>) {
                    out.u.scode = x.code, out.vt = DT_VT_ERROR;
                } else if constexpr (std::is_same_v<T, std::u16string>) {
                    out.u.str = makeHostStr(x), out.vt = DT_VT_STR;
                } else if constexpr (std::is_same_v<T, Ref<std::int32_t>>) {
                    out.u.pi4 = target(x), out.vt = DT_VT_I4 | DT_VT_BYREF;
                } else if constexpr (std::is_same_v<T, Ref<std::uint8_t>>) {
                    out.u.pui1 = target(x), out.vt = DT_VT_UI1 | DT_VT_BYREF;
                } else if constexpr (std::is_same_v<T, Ref<std::int64_t>>) {
                    out.u.pi8 = target(x), out.vt = DT_VT_I8 | DT_VT_BYREF;
                } else if constexpr (std::is_same_v<T, Ref<std::u16string>>) {
                    byRefTexts_[i] = makeHostStr(*target(x));
                    out.u.pstr = &byRefTexts_[i], out.vt = DT_VT_STR | DT_VT_BYREF;
                }
            },
            args_[i].storage());
    }

    std::span<Variant> args_;
    std::vector<dt_variant> values_;
    std::vector<dt_str> byRefTexts_; // sized once: the component holds pointers into it
};

// Takes over what a component put into a result or an exception record, so
// that it is freed whatever happens next.
struct ReturnedTexts {
    dt_variant result{};
    dt_exception exception{};

    ReturnedTexts() = default;
    ReturnedTexts(const ReturnedTexts&) = delete;
    ReturnedTexts& operator=(const ReturnedTexts&) = delete;
    ~ReturnedTexts() {
        if (result.vt == DT_VT_STR) {
            freeHostStr(result.u.str);
        }
        freeHostStr(exception.source);
        freeHostStr(exception.description);
    }
};

// A component's result as a Variant; nothing for a kind a result cannot have.
std::optional<Variant> resultValue(const dt_variant& v) {
    switch (v.vt) {
    case DT_VT_EMPTY:
        return Variant();
    case DT_VT_I4:
        return Variant(v.u.i4);
    case DT_VT_UI1:
        return Variant(v.u.ui1);
    case DT_VT_I8:
        return Variant(v.u.i8);
    case DT_VT_R8:
        return Variant(v.u.r8);
    case DT_VT_BOOL:
        return Variant(v.u.boolv != 0);
    case DT_VT_ERROR:
        return Variant(ErrorCode{v.u.scode});
    case DT_VT_STR:
        return Variant(hostStrText(v.u.str));
    default:
        return std::nullopt;
    }
}

class ModuleObject : public Dispatch {
public:
    explicit ModuleObject(dt_object* object) : object_(object) {}
    ~ModuleObject() override { object_->vtbl->release(object_); }
    ModuleObject(const ModuleObject&) = delete;
    ModuleObject& operator=(const ModuleObject&) = delete;

    Status lookup(std::u16string_view name, DispId& id) override {
        return object_->vtbl->get_id(object_, reinterpret_cast<const dt_char*>(name.data()),
                                     static_cast<std::uint32_t>(name.size()), &id);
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
        const Status s = object_->vtbl->invoke(object_, id, flags, &callArgs,
                                               result ? &returned.result : nullptr, &returned.exception);
        if (s == status::exception) {
            exception = ExceptionInfo{returned.exception.scode, hostStrText(returned.exception.source),
                                      hostStrText(returned.exception.description)};
        }
        if (failed(s)) {
            return s;
        }
        if (result != nullptr) {
            auto value = resultValue(returned.result);
            if (!value) {
                return status::typeMismatch;
            }
            *result = std::move(*value);
        }
        marshalled.copyBackTexts();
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
                     [&](const std::string& id) { return sameProgId(id, progId); })) {
        throw Error(status::classNotRegistered, "module " + quoted(module) + " does not serve ProgID \"" +
                                                    progId + "\" (it serves: " + joined(served) + ")");
    }
    dt_object* object = nullptr;
    const Status s = description.create(progId.c_str(), &object);
    if (failed(s) || object == nullptr) {
        throw Error(failed(s) ? s : status::fail,
                    "module " + quoted(module) + " failed to create \"" + progId + "\": " + statusText(s));
    }
    return std::make_unique<ModuleObject>(object);
}

ModuleHost::ModuleHost() : finder_(&findModule), searchesRegistries_(true) {}

ModuleHost::ModuleHost(ModuleFinder finder) : finder_(std::move(finder)) {}

std::unique_ptr<Dispatch> ModuleHost::create(const std::string& progId) {
    const std::optional<std::filesystem::path> module = finder_(progId);
    if (!module) {
        std::string where;
        if (searchesRegistries_) {
            std::vector<std::string> files;
            for (const auto& file : registrySearchPath()) {
                files.push_back(file.string());
            }
            where = " in any of: " + joined(files);
        }
        throw Error(status::invalidClassString, "ProgID \"" + progId + "\" is not registered" + where);
    }
    try {
        return createFromModule(*module, progId);
    } catch (const Error& e) {
        throw Error(e.status(), "cannot create \"" + progId + "\": " + e.what());
    }
}

std::unique_ptr<ObjectFactory> makeDefaultObjectFactory() {
    return std::make_unique<ModuleHost>();
}

} // namespace automation
