/*
 * What a component written straight in C against the ABI costs per member
 * access: four integer properties in a fixed table, a name found by the hash
 * of its folded form and then compared, an invoke that stores or answers the
 * integer. The benchmarks call it through the bare ABI (its own call) and
 * through the bench's driver and automation layers, so that the ratio of the
 * two is what those layers add.
 */
#include <drvtest/component_abi.h>

#include <stddef.h>

enum { SLOTS = 16 }; /* a power of two, above the member count */

static const char* const names[] = {"NamePort", "SpeedPort", "TimeOut", "NumKKM"};
enum { MEMBER_COUNT = sizeof names / sizeof names[0] };

typedef struct lean_object {
    dt_object base; /* first, so a dt_object* is a lean_object* */
    int32_t values[MEMBER_COUNT];
} lean_object;

/* Member ids by the folded name's hash; 0 is a free slot, ids start at 1. */
static uint64_t slot_hashes[SLOTS];
static dt_dispid slot_ids[SLOTS];

static dt_char folded(dt_char unit) {
    return (unit >= 'A' && unit <= 'Z') ? (dt_char)(unit + 32) : unit;
}

/* FNV-1a over the folded code units. */
static uint64_t hash_units(const dt_char* name, uint32_t length) {
    uint64_t hash = 14695981039346656037ull;
    for (uint32_t i = 0; i < length; ++i)
        hash = (hash ^ folded(name[i])) * 1099511628211ull;
    return hash;
}

static uint64_t hash_ascii(const char* name) {
    uint64_t hash = 14695981039346656037ull;
    for (; *name != '\0'; ++name)
        hash = (hash ^ folded((dt_char)(unsigned char)*name)) * 1099511628211ull;
    return hash;
}

static int same_name(const dt_char* name, uint32_t length, const char* ascii) {
    uint32_t i = 0;
    for (; i < length && ascii[i] != '\0'; ++i) {
        if (folded(name[i]) != folded((dt_char)(unsigned char)ascii[i]))
            return 0;
    }
    return i == length && ascii[i] == '\0';
}

static uint32_t add_ref(dt_object* self) {
    (void)self;
    return 1; /* one static object, never freed */
}

static uint32_t release(dt_object* self) {
    (void)self;
    return 1;
}

static dt_status get_id(dt_object* self, const dt_char* name, uint32_t length, dt_dispid* id) {
    (void)self;
    const uint64_t hash = hash_units(name, length);
    for (uint64_t i = hash & (SLOTS - 1);; i = (i + 1) & (SLOTS - 1)) {
        const dt_dispid found = slot_ids[i];
        if (found == 0)
            return DT_DISP_E_UNKNOWNNAME;
        if (slot_hashes[i] == hash && same_name(name, length, names[found - 1])) {
            *id = found;
            return DT_S_OK;
        }
    }
}

static dt_status invoke(dt_object* self, dt_dispid id, uint32_t flags, const dt_invoke_args* args,
                        dt_variant* result, dt_exception* exc) {
    (void)exc;
    lean_object* object = (lean_object*)self;
    if (id < 1 || id > MEMBER_COUNT)
        return DT_DISP_E_MEMBERNOTFOUND;
    int32_t* value = &object->values[id - 1];
    if (flags & DT_INVOKE_PROPERTYPUT) {
        if (args == NULL || args->count != 1)
            return DT_DISP_E_BADPARAMCOUNT;
        const dt_variant* arg = &args->args[0];
        if (arg->vt == DT_VT_I4)
            *value = arg->u.i4;
        else if (arg->vt == (DT_VT_I4 | DT_VT_BYREF))
            *value = *arg->u.pi4;
        else
            return DT_DISP_E_TYPEMISMATCH;
        return DT_S_OK;
    }
    if (result != NULL) {
        result->vt = DT_VT_I4;
        result->u.i4 = *value;
    }
    return DT_S_OK;
}

static const dt_object_vtbl table = {add_ref, release, get_id, invoke};
static lean_object the_object = {{&table}, {0}};

static dt_status create(const char* progid, dt_object** object) {
    (void)progid; /* the host only asks for the one ProgID listed */
    *object = &the_object.base;
    return DT_S_OK;
}

static const char* const progids[] = {"DrvTest.Lean", NULL};
static const dt_module module = {DT_ABI_VERSION, progids, create};

DT_EXPORT const dt_module* drvtest_module_entry(const dt_host* host) {
    static int table_filled;
    if (host == NULL || host->abi_version != DT_ABI_VERSION)
        return NULL;
    for (dt_dispid id = 1; !table_filled && id <= MEMBER_COUNT; ++id) {
        const uint64_t hash = hash_ascii(names[id - 1]);
        uint64_t i = hash & (SLOTS - 1);
        while (slot_ids[i] != 0)
            i = (i + 1) & (SLOTS - 1);
        slot_hashes[i] = hash;
        slot_ids[i] = id;
    }
    table_filled = 1;
    return &module;
}
