/*
 * A minimal drvtest component in C: it serves "AddIn.tarvik_v2019y" with the
 * connection settings, the item properties of a sale and the methods
 * ShowPropPage and Sale. It keeps every property put into it and accepts a
 * sale of a positive quantity at a price that is not negative.
 *
 * Build it against the installed ABI header (see CMakeLists.txt here) and
 * register it:  drvtest --register ./minimal_component.so
 */
#include <drvtest/component_abi.h>

#include <ctype.h>
#include <stdlib.h>
#include <string.h>

/* Counted in UTF-16 units, not bytes; no terminator is stored, so the length is kept beside the
   text. */
enum { TEXT_CAPACITY = 64 };

typedef enum { KIND_INTEGER, KIND_TEXT, KIND_METHOD } member_kind;

typedef struct member {
    const char* name;
    member_kind kind;
} member;

/* An entry's position is both its dispatch id and its slot in component.values, so reordering the
   table changes the ids that get_id hands out. */
static const member members[] = {
    {"NamePort", KIND_TEXT},       {"SpeedPort", KIND_INTEGER},   {"TimeOut", KIND_INTEGER},
    {"NumKKM", KIND_INTEGER},      {"NameGoods", KIND_TEXT},      {"KolGoods", KIND_INTEGER},
    {"PriceGoods", KIND_INTEGER},  {"Section", KIND_INTEGER},     {"TaxGroup", KIND_INTEGER},
    {"IsMark", KIND_INTEGER},      {"AttrRaschet", KIND_INTEGER}, {"TypeRaschet", KIND_INTEGER},
    {"ShowPropPage", KIND_METHOD}, {"Sale", KIND_METHOD},
};
/* An enum constant rather than a variable, because C needs a constant expression for the array
   size in component. */
enum { MEMBER_COUNT = sizeof members / sizeof members[0] };

/* The member's kind decides which part is used: integer alone, or text together with length. */
typedef struct value {
    int64_t integer;
    dt_char text[TEXT_CAPACITY];
    uint32_t length;
} value;

typedef struct component {
    dt_object base; /* first, so a dt_object* is a component* */
    uint32_t references;
    value values[MEMBER_COUNT];
} component;

/* Set by drvtest_module_entry before the module table is handed out; invoke needs it to allocate
   text answers. */
static const dt_host* host;

/* Gives -1 for an unknown name. Callers here index values with the result unchecked, so they must
   pass only names that stand in the table. */
static int member_named(const char* wanted) {
    for (int id = 0; id < MEMBER_COUNT; ++id) {
        if (strcmp(members[id].name, wanted) == 0)
            return id;
    }
    return -1;
}

/* ASCII case-insensitive comparison of a UTF-16 name with a member name. */
static int same_name(const dt_char* name, uint32_t length, const char* ascii) {
    /* The incoming name comes with a length, so lengths are compared first; after that neither
       index can run past its end. */
    if (strlen(ascii) != length)
        return 0;
    for (uint32_t i = 0; i < length; ++i) {
        dt_char a = name[i], b = (dt_char)(unsigned char)ascii[i];
        /* Adding 32 turns an ASCII capital into its small letter: 'K' (75) becomes 'k' (107).
           Other characters must match exactly. */
        if (a >= 'A' && a <= 'Z')
            a = (dt_char)(a + 32);
        if (b >= 'A' && b <= 'Z')
            b = (dt_char)(b + 32);
        if (a != b)
            return 0;
    }
    return 1;
}

/* The integer a put carries, by value or by reference. */
static int integer_of(const dt_variant* v, int64_t* out) {
    /* A by-reference value is read once, at the time of the put; the pointer is not kept, so later
       changes to the caller's variable are not seen. */
    switch (v->vt) {
    case DT_VT_I4:
        *out = v->u.i4;
        return 1;
    case DT_VT_UI1:
        *out = v->u.ui1;
        return 1;
    case DT_VT_I8:
        *out = v->u.i8;
        return 1;
    case DT_VT_BOOL:
        *out = v->u.boolv ? 1 : 0;
        return 1;
    case DT_VT_I4 | DT_VT_BYREF:
        *out = *v->u.pi4;
        return 1;
    case DT_VT_UI1 | DT_VT_BYREF:
        *out = *v->u.pui1;
        return 1;
    case DT_VT_I8 | DT_VT_BYREF:
        *out = *v->u.pi8;
        return 1;
    default:
        return 0;
    }
}

/* Stores a text put by value or by reference. A wrong type returns 0 before out is touched, so the
   previous text survives. */
static int text_of(const dt_variant* v, value* out) {
    dt_str text;
    if (v->vt == DT_VT_STR)
        text = v->u.str;
    else if (v->vt == (DT_VT_STR | DT_VT_BYREF))
        text = *v->u.pstr;
    else
        return 0;
    out->length = dt_str_length(text);
    /* A longer text is cut and the put still succeeds: 80 units are stored as the first 64. */
    if (out->length > TEXT_CAPACITY)
        out->length = TEXT_CAPACITY;
    if (out->length > 0)
        memcpy(out->text, text, out->length * sizeof(dt_char));
    return 1;
}

static uint32_t add_ref(dt_object* self) {
    return ++((component*)self)->references;
}

static uint32_t release(dt_object* self) {
    component* object = (component*)self;
    /* The count is copied out first because the object may be freed before the return. */
    const uint32_t left = --object->references;
    if (left == 0)
        free(object);
    return left;
}

/* The id is the table index, which invoke later uses directly. An unknown name leaves *id
   unwritten. */
static dt_status get_id(dt_object* self, const dt_char* name, uint32_t length, dt_dispid* id) {
    (void)self;
    for (int i = 0; i < MEMBER_COUNT; ++i) {
        if (same_name(name, length, members[i].name)) {
            *id = i;
            return DT_S_OK;
        }
    }
    return DT_DISP_E_UNKNOWNNAME;
}

/* Judges the properties stored by earlier puts, so quantity and price must be put before the call.
   A refused sale is still a successful invoke: quantity 0 gives DT_S_OK with result code 1. */
static dt_status sale(component* object, dt_variant* result) {
    const int64_t quantity = object->values[member_named("KolGoods")].integer;
    const int64_t price = object->values[member_named("PriceGoods")].integer;
    result->vt = DT_VT_I4;
    result->u.i4 = quantity > 0 && price >= 0 ? 0 : 1; /* the result code: 0 is success */
    return DT_S_OK;
}

static dt_status invoke(dt_object* self, dt_dispid id, uint32_t flags, const dt_invoke_args* args,
                        dt_variant* result, dt_exception* exc) {
    component* object = (component*)self;
    (void)exc;
    /* Ids come from the caller, so the range is checked before either array is indexed. */
    if (id < 0 || id >= MEMBER_COUNT)
        return DT_DISP_E_MEMBERNOTFOUND;
    const member* m = &members[id];
    value* stored = &object->values[id];

    if (m->kind == KIND_METHOD) {
        if (!(flags & DT_INVOKE_METHOD))
            return DT_DISP_E_MEMBERNOTFOUND;
        /* Without a place for the result the sale is not evaluated, since its only effect is the
           result code. */
        if (strcmp(m->name, "Sale") == 0)
            return result ? sale(object, result) : DT_S_OK;
        if (result) { /* ShowPropPage: the settings are accepted as they are */
            result->vt = DT_VT_I4;
            result->u.i4 = 0;
        }
        return DT_S_OK;
    }
    /* Tested before the read path: for a property, flags without the put bit are treated as a
       read. */
    if (flags & DT_INVOKE_PROPERTYPUT) {
        if (args->count != 1)
            return DT_DISP_E_BADPARAMCOUNT;
        if (m->kind == KIND_TEXT)
            return text_of(&args->args[0], stored) ? DT_S_OK : DT_DISP_E_TYPEMISMATCH;
        return integer_of(&args->args[0], &stored->integer) ? DT_S_OK : DT_DISP_E_TYPEMISMATCH;
    }
    if (!result)
        return DT_S_OK;
    if (m->kind == KIND_TEXT) {
        result->vt = DT_VT_STR;
        result->u.str = host->alloc_str(stored->text, stored->length);
        /* A null string is an error only when there was text to allocate; for an empty property it
           is accepted as the answer. */
        return result->u.str || stored->length == 0 ? DT_S_OK : DT_E_OUTOFMEMORY;
    }
    /* Integers read back as 64-bit whatever width was put: a DT_VT_UI1 of 5 returns as a DT_VT_I8
       of 5. */
    result->vt = DT_VT_I8;
    result->u.i8 = stored->integer;
    return DT_S_OK;
}

/* The initializers are positional, so their order must follow the fields of dt_object_vtbl. */
static const dt_object_vtbl vtbl = {add_ref, release, get_id, invoke};

static const char* const progids[] = {"AddIn.tarvik_v2019y", NULL};

static int same_progid(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b) {
        if (tolower((unsigned char)*a) != tolower((unsigned char)*b))
            return 0;
    }
    /* The loop stops at the first terminator; the names match only if both ended there, so a mere
       prefix is rejected. */
    return *a == *b;
}

static dt_status create(const char* progid, dt_object** out) {
    if (!same_progid(progid, progids[0]))
        return DT_REGDB_E_CLASSNOTREG;
    /* Zeroed memory gives every property its starting state: integer 0 and text of length 0. Only
       the connection settings are then filled in. */
    component* object = calloc(1, sizeof *object);
    if (!object)
        return DT_E_OUTOFMEMORY;
    object->base.vtbl = &vtbl;
    /* This first reference belongs to the caller, whose release frees the object if no others were
       added. */
    object->references = 1;
    static const dt_char com1[] = {'C', 'O', 'M', '1'};
    memcpy(object->values[member_named("NamePort")].text, com1, sizeof com1);
    object->values[member_named("NamePort")].length = 4;
    object->values[member_named("SpeedPort")].integer = 19200;
    object->values[member_named("TimeOut")].integer = 7500;
    *out = &object->base;
    return DT_S_OK;
}

static const dt_module module = {DT_ABI_VERSION, progids, create};

DT_EXPORT const dt_module* drvtest_module_entry(const dt_host* the_host) {
    /* A host with another ABI version is refused before its pointer is stored or any of its
       functions is called. */
    if (!the_host || the_host->abi_version != DT_ABI_VERSION)
        return NULL;
    host = the_host;
    return &module;
}
