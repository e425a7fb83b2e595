/*
 * drvtest component ABI, version 1.
 *
 * A component module is a shared library that serves one or more automation
 * objects, each under a ProgID. The host (the test bench) loads the module,
 * resolves one entry point by name, hands it a small table of host functions,
 * and from then on reaches objects only through the function table below:
 * look up a member name, then invoke the member by its id.
 *
 * The header is plain C so that a module can be written in C or C++.
 *
 * Ownership rules, in one place:
 *  - Text is a dt_str: a pointer to NUL-terminated UTF-16 code units, preceded
 *    by a 32-bit length (in code units, excluding the NUL) stored in the four
 *    bytes just before the pointer. A null dt_str is a valid empty text.
 *    Every dt_str crossing the boundary is made with dt_host.alloc_str and
 *    freed with dt_host.free_str, whichever side made it. A module must never
 *    free a dt_str with its own allocator.
 *  - Arguments (dt_invoke_args.args) belong to the host. The component reads
 *    them and may write through by-reference pointers (see dt_variant), but
 *    does not free them.
 *  - The result (*result) starts as DT_VT_EMPTY. The component fills it; the
 *    host owns what it holds afterwards (it frees a DT_VT_STR result).
 *  - The exception record (*exc) starts zeroed. On DT_DISP_E_EXCEPTION the
 *    component fills source and description with dt_host.alloc_str; the host
 *    frees them.
 *  - Objects are reference counted: create() returns one reference, release()
 *    drops one; the object is destroyed when the count reaches zero.
 */
#ifndef DRVTEST_COMPONENT_ABI_H
#define DRVTEST_COMPONENT_ABI_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define DT_ABI_VERSION 1u

/* Name of the entry point every module exports (see dt_module_entry_fn). */
#define DT_MODULE_ENTRY_NAME "drvtest_module_entry"

#if defined(_WIN32)
#define DT_EXPORT __declspec(dllexport)
#else
#define DT_EXPORT __attribute__((visibility("default")))
#endif

typedef uint16_t dt_char;  /* one UTF-16 code unit */
typedef dt_char* dt_str;   /* length-prefixed UTF-16 text, see above */
typedef int32_t dt_status; /* HRESULT-style status: negative is failure */
typedef int32_t dt_dispid; /* member id returned by get_id */

/* Status codes (same numbers as the platform's automation HRESULTs). */
#define DT_S_OK ((dt_status)0)
#define DT_E_FAIL ((dt_status)0x80004005u)
#define DT_E_INVALIDARG ((dt_status)0x80070057u)
#define DT_E_OUTOFMEMORY ((dt_status)0x8007000Eu)
#define DT_DISP_E_MEMBERNOTFOUND ((dt_status)0x80020003u)
#define DT_DISP_E_PARAMNOTFOUND ((dt_status)0x80020004u)
#define DT_DISP_E_TYPEMISMATCH ((dt_status)0x80020005u)
#define DT_DISP_E_UNKNOWNNAME ((dt_status)0x80020006u)
#define DT_DISP_E_EXCEPTION ((dt_status)0x80020009u)
#define DT_DISP_E_OVERFLOW ((dt_status)0x8002000Au)
#define DT_DISP_E_BADPARAMCOUNT ((dt_status)0x8002000Eu)
#define DT_REGDB_E_CLASSNOTREG ((dt_status)0x80040154u)
#define DT_CO_E_CLASSSTRING ((dt_status)0x800401F3u)

/* Variant kinds (same numbers as the platform's VARTYPE).
 *
 * DT_VT_NULL, DT_VT_I2, DT_VT_CY, DT_VT_DATE and the by-reference forms of
 * DT_VT_BOOL, DT_VT_R8, DT_VT_I2, DT_VT_CY and DT_VT_DATE came later within
 * ABI version 1: dt_variant's size and layout are the same, and the host
 * sends them only when a caller asks for them. A component built against an
 * earlier header keeps working; one that meets a kind it does not take
 * answers DT_DISP_E_TYPEMISMATCH, as for any kind it does not take. */
#define DT_VT_EMPTY 0
#define DT_VT_NULL 1 /* no value (the platform's VT_NULL), apart from empty */
#define DT_VT_I2 2
#define DT_VT_I4 3
#define DT_VT_R8 5
#define DT_VT_CY 6   /* currency: a 64-bit whole number of ten-thousandths (12.3456 is 123456) */
#define DT_VT_DATE 7 /* a double: days since 1899-12-30 00:00, the time of day as the fraction */
#define DT_VT_STR 8
#define DT_VT_ERROR 10
#define DT_VT_BOOL 11
#define DT_VT_UI1 17
#define DT_VT_I8 20
#define DT_VT_BYREF 0x4000

/* Invoke flags (same numbers as the platform's DISPATCH_* flags). */
#define DT_INVOKE_METHOD 1u
#define DT_INVOKE_PROPERTYGET 2u
#define DT_INVOKE_PROPERTYPUT 4u

typedef struct dt_variant {
    uint16_t vt; /* DT_VT_* kind, optionally | DT_VT_BYREF */
    uint16_t reserved[3];
    union {
        int32_t i4;    /* DT_VT_I4 */
        uint8_t ui1;   /* DT_VT_UI1 */
        int64_t i8;    /* DT_VT_I8 */
        double r8;     /* DT_VT_R8 */
        int16_t boolv; /* DT_VT_BOOL: 0 false, -1 true */
        int32_t scode; /* DT_VT_ERROR: a status, e.g. DT_DISP_E_PARAMNOTFOUND */
        dt_str str;    /* DT_VT_STR */
        int16_t i2;    /* DT_VT_I2 */
        int64_t cy;    /* DT_VT_CY, in ten-thousandths */
        double date;   /* DT_VT_DATE, in days */
        /* DT_VT_EMPTY and DT_VT_NULL carry no value. */
        /* By-reference kinds point at the caller's variable. The component
         * may overwrite the pointee. For DT_VT_STR|DT_VT_BYREF it may free the
         * old text with free_str and store a new one made with alloc_str; the
         * host copies it back to the caller after a successful call. A
         * by-reference boolean holds 0 or -1, as the plain one. */
        int32_t* pi4;    /* DT_VT_I4 | DT_VT_BYREF */
        uint8_t* pui1;   /* DT_VT_UI1 | DT_VT_BYREF */
        int64_t* pi8;    /* DT_VT_I8 | DT_VT_BYREF */
        dt_str* pstr;    /* DT_VT_STR | DT_VT_BYREF */
        int16_t* pi2;    /* DT_VT_I2 | DT_VT_BYREF */
        double* pr8;     /* DT_VT_R8 | DT_VT_BYREF */
        int16_t* pboolv; /* DT_VT_BOOL | DT_VT_BYREF */
        int64_t* pcy;    /* DT_VT_CY | DT_VT_BYREF */
        double* pdate;   /* DT_VT_DATE | DT_VT_BYREF */
    } u;
} dt_variant;

typedef struct dt_exception {
    dt_status scode;    /* the component's own error number, or 0 */
    dt_str source;      /* who raised it; may be null */
    dt_str description; /* human-readable text; may be null */
} dt_exception;

/*
 * One call. Arguments are in natural order (first argument first), unlike
 * the platform's reversed order. A property put carries exactly one argument,
 * the new value, and has is_put_value set (the platform's named
 * DISPID_PROPERTYPUT argument).
 */
typedef struct dt_invoke_args {
    dt_variant* args;
    uint32_t count;
    int32_t is_put_value;
} dt_invoke_args;

typedef struct dt_object dt_object;

typedef struct dt_object_vtbl {
    uint32_t (*add_ref)(dt_object* self);
    uint32_t (*release)(dt_object* self);
    /* Looks up one member name, case-insensitively. name is UTF-16 of the
     * given length (not necessarily NUL-terminated). Returns DT_S_OK and sets
     * *id, or DT_DISP_E_UNKNOWNNAME. */
    dt_status (*get_id)(dt_object* self, const dt_char* name, uint32_t length, dt_dispid* id);
    /* Invokes a member. flags: DT_INVOKE_*. result may be null when the
     * caller wants none. exc is never null. */
    dt_status (*invoke)(dt_object* self, dt_dispid id, uint32_t flags, const dt_invoke_args* args,
                        dt_variant* result, dt_exception* exc);
} dt_object_vtbl;

struct dt_object {
    const dt_object_vtbl* vtbl;
};

/* What the host gives the module. Valid until the module is unloaded. */
typedef struct dt_host {
    uint32_t abi_version; /* DT_ABI_VERSION of the host */
    /* Makes a dt_str from length code units (text may be null when length is
     * 0). Returns null only when out of memory. */
    dt_str (*alloc_str)(const dt_char* text, uint32_t length);
    /* Frees a dt_str made by alloc_str; null is ignored. */
    void (*free_str)(dt_str text);
} dt_host;

/* What the module gives the host. Must stay valid until the module is
 * unloaded. */
typedef struct dt_module {
    uint32_t abi_version; /* DT_ABI_VERSION the module was built against */
    /* Null-terminated list of ASCII ProgIDs the module serves. */
    const char* const* progids;
    /* Creates a new object for one of the ProgIDs (compared case-
     * insensitively). Returns DT_S_OK and one reference in *object, or
     * DT_REGDB_E_CLASSNOTREG for a ProgID the module does not serve. */
    dt_status (*create)(const char* progid, dt_object** object);
} dt_module;

/* The entry point, exported under DT_MODULE_ENTRY_NAME. The host calls it
 * once after loading the module. Returning null refuses the host (for
 * instance an ABI version the module cannot serve). */
typedef const dt_module* (*dt_module_entry_fn)(const dt_host* host);

/* Length of a dt_str in code units (0 for null). */
static inline uint32_t dt_str_length(const dt_str text) {
    return text ? ((const uint32_t*)(const void*)text)[-1] : 0u;
}

#ifdef __cplusplus
}
#endif

#endif /* DRVTEST_COMPONENT_ABI_H */
