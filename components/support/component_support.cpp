#include "component_support.h"

#include "automation/abi_values.h"
#include "automation/error.h"
#include "automation/small_array.h"

#include <algorithm>
#include <new>
#include <type_traits>

namespace component {

namespace {

const dt_host* currentHost = nullptr;

bool isByRefKind(std::uint16_t vt) {
    return (vt & DT_VT_BYREF) != 0;
}

template <class T> T& target(T* pointer) {
    if (pointer == nullptr) {
        throw automation::Error(automation::status::invalidArg, "by-reference argument without a target");
    }
    return *pointer;
}

[[noreturn]] void unknownKind(std::uint16_t vt) {
    throw automation::Error(automation::status::typeMismatch,
                            "unsupported argument kind " + automation::kindName(vt));
}

char16_t foldAscii(char16_t c) {
    return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

} // namespace

const dt_host& host() {
    if (currentHost == nullptr) {
        throw automation::Error(automation::status::fail, "the module has no host yet");
    }
    return *currentHost;
}

void setHost(const dt_host* host) {
    currentHost = host;
}

dt_str makeStr(std::u16string_view text) {
    dt_str made = host().alloc_str(reinterpret_cast<const dt_char*>(text.data()),
                                   static_cast<std::uint32_t>(text.size()));
    if (made == nullptr) {
        throw std::bad_alloc();
    }
    return made;
}

std::u16string strText(const dt_str text) {
    return automation::abiText(text);
}

automation::Variant fromDt(const dt_variant& value) {
    if (value.vt == (DT_VT_STR | DT_VT_BYREF)) {
        return automation::Variant(strText(target(value.u.pstr)));
    }
    automation::Variant out;
    if (automation::visitAbiReferenceKind(value.vt, [&](auto* kind) {
            using Abi = automation::AbiReference<std::remove_pointer_t<decltype(kind)>>;
            out = automation::Variant(Abi::value(target(value.u.*Abi::member)));
        })) {
        return out;
    }
    if (automation::fromAbiValue(value, out)) {
        return out;
    }
    unknownKind(value.vt);
}

void toDt(const automation::Variant& value, dt_variant& out) {
    if (!automation::toAbiValue(value, out, &makeStr)) {
        throw automation::Error(automation::status::typeMismatch,
                                "a by-reference value cannot be a result: " + automation::describe(value));
    }
}

void writeBack(dt_variant& arg, const automation::Variant& value) {
    if (arg.vt == (DT_VT_STR | DT_VT_BYREF)) {
        dt_str& text = target(arg.u.pstr);
        dt_str replacement = makeStr(automation::toText(value));
        host().free_str(text);
        text = replacement;
        return;
    }
    // The value converted to the variable's kind, by the platform's rules.
    if (automation::visitAbiReferenceKind(arg.vt, [&](auto* kind) {
            using T = std::remove_pointer_t<decltype(kind)>;
            using Abi = automation::AbiReference<T>;
            const automation::Variant converted =
                automation::changeKind(value, automation::Variant(T{}).kind());
            target(arg.u.*Abi::member) = Abi::stored(*converted.valueIf<T>());
        })) {
        return;
    }
    if (isByRefKind(arg.vt)) {
        unknownKind(arg.vt);
    }
    throw automation::Error(automation::status::typeMismatch, "cannot write back into a by-value argument (" +
                                                                  automation::kindName(arg.vt) + ")");
}

void fillException(dt_exception& exc, std::int32_t code, std::u16string_view source,
                   std::u16string_view description) {
    exc.scode = code;
    exc.source = source.empty() ? nullptr : makeStr(source);
    exc.description = description.empty() ? nullptr : makeStr(description);
}

Exception::Exception(std::u16string description, std::int32_t code, std::u16string source)
    : std::runtime_error(automation::toUtf8(description)), code_(code), source_(std::move(source)),
      description_(std::move(description)) {}

Param::Param(dt_variant& raw) : raw_(&raw), value_(fromDt(raw)) {}

bool Param::isOmitted() const {
    return raw_->vt == DT_VT_ERROR && raw_->u.scode == DT_DISP_E_PARAMNOTFOUND;
}

void Param::writeBack(const automation::Variant& value) {
    component::writeBack(*raw_, value);
    value_ = fromDt(*raw_);
}

constexpr std::size_t inlineParams = 6;

// The C function table of every Object, and the one place where C++
// exceptions turn into statuses.
struct ObjectCalls {
    static Object* self(dt_object* object) { return static_cast<Object::Handle*>(object)->owner; }

    static std::uint32_t addRef(dt_object* object) { return ++self(object)->references_; }

    static std::uint32_t release(dt_object* object) {
        const std::uint32_t left = --self(object)->references_;
        if (left == 0) {
            delete self(object);
        }
        return left;
    }

    static dt_status getId(dt_object* object, const dt_char* name, std::uint32_t length, dt_dispid* id) {
        if (id == nullptr || (name == nullptr && length != 0)) {
            return DT_E_INVALIDARG;
        }
        try {
            const auto found = self(object)->findMember(
                std::u16string_view(reinterpret_cast<const char16_t*>(name), length));
            if (!found) {
                return DT_DISP_E_UNKNOWNNAME;
            }
            *id = *found;
            return DT_S_OK;
        } catch (const std::bad_alloc&) {
            return DT_E_OUTOFMEMORY;
        } catch (...) {
            return DT_E_FAIL;
        }
    }

    static dt_status invoke(dt_object* object, dt_dispid id, std::uint32_t flags, const dt_invoke_args* args,
                            dt_variant* result, dt_exception* exc) {
        try {
            const std::uint32_t count = args != nullptr ? args->count : 0;
            if (count != 0 && args->args == nullptr) {
                return DT_E_INVALIDARG;
            }
            // Short argument lists stay on the stack: a call allocates nothing of its own.
            automation::SmallArray<Param, inlineParams> params(
                count, [&](std::size_t i) { return Param(args->args[i]); });
            const automation::Variant value =
                self(object)->invokeMember(id, flags, std::span<Param>(params.data(), count));
            if (result != nullptr) {
                toDt(value, *result);
            }
            return DT_S_OK;
        } catch (const automation::Error& e) {
            if (e.status() == automation::status::exception) {
                return raise(exc, 0, {}, automation::fromUtf8(e.what()));
            }
            return e.status();
        } catch (const Exception& e) {
            return raise(exc, e.code(), e.source(), e.description());
        } catch (const std::bad_alloc&) {
            return DT_E_OUTOFMEMORY;
        } catch (const std::exception& e) {
            return raise(exc, 0, {}, automation::fromUtf8(e.what()));
        } catch (...) {
            return DT_E_FAIL;
        }
    }

    static dt_status raise(dt_exception* exc, std::int32_t code, std::u16string_view source,
                           std::u16string_view description) {
        if (exc != nullptr) {
            try {
                fillException(*exc, code, source, description);
            } catch (...) {
                // The status still reports the failure when the texts do not fit in memory.
            }
        }
        return DT_DISP_E_EXCEPTION;
    }
};

namespace {
const dt_object_vtbl objectTable{&ObjectCalls::addRef, &ObjectCalls::release, &ObjectCalls::getId,
                                 &ObjectCalls::invoke};
}

Object::Object() : handle_{{&objectTable}, this} {}

Object::~Object() = default;

namespace {
// FNV-1a over the folded code units.
template <class Text> std::uint64_t foldedHash(Text name) {
    std::uint64_t hash = 14695981039346656037ull;
    for (const auto c : name) {
        const char16_t unit =
            foldAscii(static_cast<char16_t>(static_cast<std::make_unsigned_t<decltype(c)>>(c)));
        hash = (hash ^ unit) * 1099511628211ull;
    }
    return hash;
}
} // namespace

std::uint64_t foldedNameHash(std::u16string_view name) {
    return foldedHash(name);
}

std::uint64_t foldedNameHash(std::string_view name) {
    return foldedHash(name);
}

bool sameName(std::u16string_view a, std::string_view b) {
    return std::ranges::equal(a, b, [](char16_t x, char y) {
        return foldAscii(x) == foldAscii(static_cast<char16_t>(static_cast<unsigned char>(y)));
    });
}

MemberTableObject::MemberTableObject(std::vector<Member> members) {
    setMembers(std::move(members));
}

void MemberTableObject::setMembers(std::vector<Member> members) {
    members_ = std::move(members);
    byName_.clear();
    byName_.reserve(members_.size());
    for (std::size_t i = 0; i < members_.size(); ++i) {
        byName_.emplace_back(foldedNameHash(members_[i].name), static_cast<dt_dispid>(i) + 1);
    }
    std::ranges::sort(byName_);
}

std::optional<dt_dispid> MemberTableObject::findMember(std::u16string_view name) {
    // The hash of the folded name picks the candidates (almost always one);
    // the comparison settles it.
    const std::uint64_t hash = foldedNameHash(name);
    auto it = std::ranges::lower_bound(byName_, hash, {}, &std::pair<std::uint64_t, dt_dispid>::first);
    for (; it != byName_.end() && it->first == hash; ++it) {
        if (sameName(name, members_[static_cast<std::size_t>(it->second) - 1].name)) {
            return it->second;
        }
    }
    return std::nullopt;
}

automation::Variant MemberTableObject::invokeMember(dt_dispid id, std::uint32_t flags,
                                                    std::span<Param> args) {
    if (id < 1 || static_cast<std::size_t>(id) > members_.size()) {
        throw automation::Error(automation::status::memberNotFound, "no member with this id");
    }
    const Member& member = members_[static_cast<std::size_t>(id) - 1];
    const auto badCount = [&] {
        return automation::Error(automation::status::badParamCount,
                                 "wrong argument count for " + member.name);
    };

    if (flags & DT_INVOKE_PROPERTYPUT) {
        if (!member.put) {
            throw automation::Error(automation::status::memberNotFound, member.name + " cannot be put");
        }
        if (args.size() != 1) {
            throw badCount();
        }
        member.put(args.front());
        return {};
    }

    // Omitted arguments at the end stand for parameters the caller left out.
    while (!args.empty() && args.back().isOmitted()) {
        args = args.first(args.size() - 1);
    }
    if ((flags & DT_INVOKE_PROPERTYGET) && member.get) {
        if (!args.empty()) {
            throw badCount();
        }
        return member.get();
    }
    if ((flags & (DT_INVOKE_METHOD | DT_INVOKE_PROPERTYGET)) && member.call) {
        if (args.size() < member.minArgs || args.size() > member.maxArgs) {
            throw badCount();
        }
        return member.call(args);
    }
    throw automation::Error(automation::status::memberNotFound,
                            member.name + " does not support this access");
}

const dt_module* moduleEntry(const dt_host* host, std::span<const Factory> factories) {
    if (host == nullptr || host->abi_version != DT_ABI_VERSION || host->alloc_str == nullptr ||
        host->free_str == nullptr) {
        return nullptr;
    }
    setHost(host);

    static std::span<const Factory> served;
    static std::vector<const char*> progIds;
    static dt_module module{};
    served = factories;
    progIds.clear();
    for (const Factory& f : factories) {
        progIds.push_back(f.progId);
    }
    progIds.push_back(nullptr);

    module.abi_version = DT_ABI_VERSION;
    module.progids = progIds.data();
    module.create = [](const char* progId, dt_object** object) -> dt_status {
        if (progId == nullptr || object == nullptr) {
            return DT_E_INVALIDARG;
        }
        *object = nullptr;
        const std::string_view wanted(progId);
        for (const Factory& f : served) {
            const bool same = std::ranges::equal(wanted, std::string_view(f.progId), [](char a, char b) {
                return foldAscii(static_cast<unsigned char>(a)) == foldAscii(static_cast<unsigned char>(b));
            });
            if (same) {
                try {
                    std::unique_ptr<Object> made = f.create();
                    if (!made) {
                        return DT_E_FAIL;
                    }
                    *object = made.release()->handle();
                    return DT_S_OK;
                } catch (const std::bad_alloc&) {
                    return DT_E_OUTOFMEMORY;
                } catch (...) {
                    return DT_E_FAIL;
                }
            }
        }
        return DT_REGDB_E_CLASSNOTREG;
    };
    return &module;
}

} // namespace component
