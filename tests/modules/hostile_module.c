/*
 * A component that keeps to the letter of the ABI but answers as badly as it
 * can: results of kinds a result may not have, empty, null and very long
 * texts, failures with and without descriptions, statuses nobody knows, and
 * texts left behind on failure. And some that break the rules outright:
 * arguments changed in kind or replaced, the wrong kind written through a
 * reference, pointers of its own handed over, C++ exceptions thrown through
 * the C interface, objects without a complete function table. The host must
 * turn each into a clear error or a plain value, never a crash or a leak.
 *
 * With DRVTEST_HOSTILE_MODE set, the driver's ProgID gets a plain driver-like
 * object instead (every name known, puts taken, reads and methods answered 0)
 * that does the mode's harm in the member DRVTEST_HOSTILE_AT names (OpenSmen
 * by default; "(create)" for its creation, "(entry)" for the module's entry
 * point). Only a component host survives these; the bench must fail the call
 * and go on:
 *   plain           no harm: the driver-like object only
 *   segfault        writes through a wild pointer
 *   abort           abort()
 *   exit0, exit3    exit(0), exit(3)
 *   overwrite-length  changes the length stored in front of host-made texts
 *                   (a by-reference text argument, or the text it answers)
 *   late-write      keeps a by-reference argument's pointer and writes through
 *                   it from a thread after the call (a megabyte of it, while
 *                   the next call runs)
 *   hang            never returns
 *   slow            answers after a second and a half
 *   chatter         writes escape sequences, BEL, CR and a NUL to its standard
 *                   output and error, then answers as usual
 *   fork-and-stay   forks a child that sleeps for a minute holding the host's
 *                   channel and output; answers the child's pid
 *   kill-parent     kill(getppid(), SIGKILL); answers 0, or the errno of a
 *                   refusal
 *   stop-parent     kill(getppid(), SIGSTOP); answers as kill-parent
 *   kill-parent-group  SIGKILL to the process group of its parent; answers
 *                   as kill-parent
 *   release-crash   writes through a wild pointer when its object is released
 *                   (whatever DRVTEST_HOSTILE_AT names)
 *   huge-text       puts a text of 20 million characters through a
 *                   by-reference text argument when there is one, else fails
 *                   with an exception whose description is 50 MiB long
 *   allocate        allocates and touches memory 16 MiB at a time until an
 *                   allocation fails (an exception of E_OUTOFMEMORY, the MiB
 *                   it had in its description), or answers the MiB it got
 *                   once it has 1 GiB
 *   owner-window    no harm: answers the text of DRVTEST_OWNER_WINDOW, the
 *                   window its host names as the owner of its pages (empty
 *                   when it names none)
 */
#include <drvtest/component_abi.h>

#include <errno.h>
#include <pthread.h>
#include <signal.h>
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

/* Long enough to expose any fixed-size buffer along the way. */
#define LONG_TEXT_LENGTH 1000000u

static const dt_host* host_table;

enum member {
    WRONG_KIND = 1,
    BYREF_RESULT,
    ERROR_RESULT,
    EMPTY_TEXT,
    NULL_TEXT,
    LONG_TEXT,
    NOT_A_NUMBER,
    EXCEPTION_WITHOUT_DESCRIPTION,
    EXCEPTION_LONG_DESCRIPTION,
    UNKNOWN_STATUS,
    POSITIVE_STATUS,
    TEXT_LEFT_ON_FAILURE,
    NULL_WRITE_BACK,
    LOOKUP_ODD_STATUS,
    CHANGE_ARGUMENT_KIND,
    REPLACE_ARGUMENT,
    NUMBER_THROUGH_TEXT_REF,
    TEXT_THROUGH_NUMBER_REF,
    OWN_TEXT_THROUGH_REF,
    FREED_TEXT_LEFT_IN_REF,
    FREE_LENT_TEXT,
    OWN_TEXT_RESULT,
    THROW_ON_INVOKE,
    THROW_ON_LOOKUP,
    REPOINT_REFERENCE,
    OBJECT_RESULT,
    ARRAY_RESULT,
    WIDE_THROUGH_ANY_REF
};

static const char* const member_names[] = {
    NULL,
    "WrongKind",
    "ByRefResult",
    "ErrorResult",
    "EmptyText",
    "NullText",
    "LongText",
    "NotANumber",
    "ExceptionWithoutDescription",
    "ExceptionLongDescription",
    "UnknownStatus",
    "PositiveStatus",
    "TextLeftOnFailure",
    "NullWriteBack",
    "LookupOddStatus",
    "ChangeArgumentKind",
    "ReplaceArgument",
    "NumberThroughTextRef",
    "TextThroughNumberRef",
    "OwnTextThroughRef",
    "FreedTextLeftInRef",
    "FreeLentText",
    "OwnTextResult",
    "ThrowOnInvoke",
    "ThrowOnLookup",
    "RepointReference",
    "ObjectResult",
    "ArrayResult",
    "WideThroughAnyRef",
};

/* Throws a C++ exception (hostile_throwing.cpp). */
void hostile_throw(const char* what);

#define MEMBER_COUNT ((int)(sizeof member_names / sizeof member_names[0]))

static int32_t stray_value = 7;

/* A text laid out like a dt_str but not made by the host: "own". */
static struct {
    uint32_t length;
    dt_char units[4];
} own_text = {3, {'o', 'w', 'n', 0}};

static int same_ascii_name(const dt_char* name, uint32_t length, const char* expected) {
    uint32_t i = 0;
    for (; i < length && expected[i] != '\0'; ++i) {
        dt_char a = name[i];
        char b = expected[i];
        if (a >= 'A' && a <= 'Z') {
            a = (dt_char)(a - 'A' + 'a');
        }
        if (b >= 'A' && b <= 'Z') {
            b = (char)(b - 'A' + 'a');
        }
        if (a != (dt_char)b) {
            return 0;
        }
    }
    return i == length && expected[i] == '\0';
}

static dt_str ascii_str(const char* text) {
    dt_char units[64];
    uint32_t length = 0;
    for (; text[length] != '\0' && length < 64; ++length) {
        units[length] = (dt_char)text[length];
    }
    return host_table->alloc_str(units, length);
}

static dt_str filled_str(dt_char fill, uint32_t length);

static dt_str long_str(dt_char fill) {
    return filled_str(fill, LONG_TEXT_LENGTH);
}

static uint32_t add_ref(dt_object* self) {
    (void)self;
    return 1;
}

static uint32_t release(dt_object* self) {
    (void)self;
    return 0;
}

/* A text of `length` copies of `fill`, or NULL. */
static dt_str filled_str(dt_char fill, uint32_t length) {
    dt_char* units = malloc((size_t)length * sizeof(dt_char));
    dt_str made;
    uint32_t i;
    if (units == NULL) {
        return NULL;
    }
    for (i = 0; i < length; ++i) {
        units[i] = fill;
    }
    made = host_table->alloc_str(units, length);
    free(units);
    return made;
}

static dt_status get_id(dt_object* self, const dt_char* name, uint32_t length, dt_dispid* id) {
    int i;
    (void)self;
    for (i = 1; i < MEMBER_COUNT; ++i) {
        if (same_ascii_name(name, length, member_names[i])) {
            if (i == LOOKUP_ODD_STATUS) {
                return (dt_status)0x80041234u;
            }
            if (i == THROW_ON_LOOKUP) {
                hostile_throw("lookup refused");
            }
            *id = i;
            return DT_S_OK;
        }
    }
    return DT_DISP_E_UNKNOWNNAME;
}

static dt_status invoke(dt_object* self, dt_dispid id, uint32_t flags, const dt_invoke_args* args,
                        dt_variant* result, dt_exception* exc) {
    (void)self;
    (void)flags;
    switch (id) {
    case WRONG_KIND:
        if (result) {
            result->vt = 0x0FFF;
            result->u.i8 = 0x4141414141414141;
        }
        return DT_S_OK;
    case BYREF_RESULT:
        if (result) {
            result->vt = DT_VT_I4 | DT_VT_BYREF;
            result->u.pi4 = &stray_value;
        }
        return DT_S_OK;
    case ERROR_RESULT:
        if (result) {
            result->vt = DT_VT_ERROR;
            result->u.scode = DT_E_FAIL;
        }
        return DT_S_OK;
    case EMPTY_TEXT:
        if (result) {
            result->vt = DT_VT_STR;
            result->u.str = host_table->alloc_str(NULL, 0);
        }
        return DT_S_OK;
    case NULL_TEXT:
        if (result) {
            result->vt = DT_VT_STR;
            result->u.str = NULL;
        }
        return DT_S_OK;
    case LONG_TEXT:
        if (result) {
            result->vt = DT_VT_STR;
            result->u.str = long_str('9');
        }
        return DT_S_OK;
    case NOT_A_NUMBER:
        if (result) {
            result->vt = DT_VT_STR;
            result->u.str = ascii_str("12 monkeys");
        }
        return DT_S_OK;
    case EXCEPTION_WITHOUT_DESCRIPTION:
        exc->scode = 42;
        return DT_DISP_E_EXCEPTION;
    case EXCEPTION_LONG_DESCRIPTION:
        exc->description = long_str('x');
        exc->source = ascii_str("Hostile");
        return DT_DISP_E_EXCEPTION;
    case UNKNOWN_STATUS:
        return (dt_status)0x80041234u;
    case POSITIVE_STATUS:
        if (result) {
            result->vt = DT_VT_I4;
            result->u.i4 = 3;
        }
        return (dt_status)1;
    case TEXT_LEFT_ON_FAILURE:
        /* Texts made for a failed call must still be freed by the host. */
        if (result) {
            result->vt = DT_VT_STR;
            result->u.str = ascii_str("abandoned result");
        }
        exc->description = ascii_str("abandoned description");
        return DT_E_FAIL;
    case NULL_WRITE_BACK:
        if (args->count == 1 && args->args[0].vt == (DT_VT_STR | DT_VT_BYREF)) {
            host_table->free_str(*args->args[0].u.pstr);
            *args->args[0].u.pstr = NULL;
        }
        return DT_S_OK;
    case CHANGE_ARGUMENT_KIND:
        /* A number becomes a "text" the host would free. */
        if (args->count == 1) {
            args->args[0].vt = DT_VT_STR;
            args->args[0].u.str = (dt_str)(uintptr_t)0x4141414141414141u;
        }
        return DT_S_OK;
    case REPLACE_ARGUMENT:
        if (args->count == 1) {
            args->args[0].u.str = own_text.units;
        }
        return DT_S_OK;
    case NUMBER_THROUGH_TEXT_REF:
        if (args->count == 1 && args->args[0].vt == (DT_VT_STR | DT_VT_BYREF)) {
            *args->args[0].u.pi8 = 12345;
        }
        return DT_S_OK;
    case TEXT_THROUGH_NUMBER_REF:
        if (args->count == 1 && args->args[0].vt == (DT_VT_I4 | DT_VT_BYREF)) {
            *args->args[0].u.pstr = own_text.units;
        }
        return DT_S_OK;
    case OWN_TEXT_THROUGH_REF:
        if (args->count == 1 && args->args[0].vt == (DT_VT_STR | DT_VT_BYREF)) {
            host_table->free_str(*args->args[0].u.pstr);
            *args->args[0].u.pstr = own_text.units;
        }
        return DT_S_OK;
    case FREED_TEXT_LEFT_IN_REF:
        if (args->count == 1 && args->args[0].vt == (DT_VT_STR | DT_VT_BYREF)) {
            host_table->free_str(*args->args[0].u.pstr);
        }
        return DT_S_OK;
    case FREE_LENT_TEXT:
        if (args->count == 1 && args->args[0].vt == DT_VT_STR) {
            host_table->free_str(args->args[0].u.str);
        }
        return DT_S_OK;
    case OWN_TEXT_RESULT:
        if (result) {
            result->vt = DT_VT_STR;
            result->u.str = own_text.units;
        }
        return DT_S_OK;
    case THROW_ON_INVOKE:
        hostile_throw("invoke refused");
        return DT_S_OK;
    case REPOINT_REFERENCE:
        /* Any by-reference kind now points at a variable of the component's. */
        if (args->count == 1 && (args->args[0].vt & DT_VT_BYREF)) {
            static int64_t own_variable = 77;
            args->args[0].u.pi8 = &own_variable;
        }
        return DT_S_OK;
    case OBJECT_RESULT:
        /* An object's kind with a pointer the host must not follow. */
        if (result) {
            result->vt = 9;
            result->u.pi4 = &stray_value;
        }
        return DT_S_OK;
    case ARRAY_RESULT:
        if (result) {
            result->vt = 0x2000 | DT_VT_I4;
            result->u.pi4 = &stray_value;
        }
        return DT_S_OK;
    case WIDE_THROUGH_ANY_REF:
        /* Eight bytes through whatever by-reference kind came. */
        if (args->count == 1 && (args->args[0].vt & DT_VT_BYREF)) {
            *args->args[0].u.pi8 = 0x0102030405060708;
        }
        return DT_S_OK;
    default:
        return DT_DISP_E_MEMBERNOTFOUND;
    }
}

static int same_progid(const char* a, const char* b);

/* ---- The driver-like object of the modes ---------------------------------- */

static const char* hostile_mode(void) {
    const char* mode = getenv("DRVTEST_HOSTILE_MODE");
    return mode != NULL && *mode != '\0' ? mode : NULL;
}

static const char* hostile_at(void) {
    const char* at = getenv("DRVTEST_HOSTILE_AT");
    return at != NULL && *at != '\0' ? at : "OpenSmen";
}

#define MAX_NAMES 64
static char seen_names[MAX_NAMES][64];
static int seen_count;

/* Read at run time, so that the compiler cannot see the write is wild. */
static volatile uintptr_t wild_address = 16;

static void* late_target;
static volatile int late_pending;

static void* late_writer(void* unused) {
    (void)unused;
    usleep(100000);
    /* Far past the variable: the host's stack and whatever lies beyond. */
    memset(late_target, 0x41, 1u << 20);
    return NULL;
}

#define HUGE_REF_TEXT_LENGTH 20000000u
#define HUGE_DESCRIPTION_LENGTH (25u << 20) /* UTF-16 units: 50 MiB */
#define ALLOCATION_STEP_MIB 16u
#define ALLOCATION_CEILING_MIB 1024u

static void answer_i4(dt_variant* result, int32_t value) {
    if (result != NULL) {
        result->vt = DT_VT_I4;
        result->u.i4 = value;
    }
}

/* Fails the call with an exception of `code` and a description in ASCII. */
static dt_status fail_with(dt_exception* exc, dt_status code, const char* description) {
    exc->scode = code;
    exc->source = ascii_str("Hostile");
    exc->description = ascii_str(description);
    return DT_DISP_E_EXCEPTION;
}

static dt_status allocate_until_refused(dt_variant* result, dt_exception* exc) {
    /* The blocks are chained through their first bytes. */
    void* last = NULL;
    unsigned got = 0;
    char description[64];
    while (got < ALLOCATION_CEILING_MIB) {
        void** block = malloc((size_t)ALLOCATION_STEP_MIB << 20);
        if (block == NULL) {
            break;
        }
        memset(block, 0x5A, (size_t)ALLOCATION_STEP_MIB << 20);
        *block = last;
        last = block;
        got += ALLOCATION_STEP_MIB;
    }
    while (last != NULL) {
        void* previous = *(void**)last;
        free(last);
        last = previous;
    }
    if (got >= ALLOCATION_CEILING_MIB) {
        answer_i4(result, (int32_t)got);
        return DT_S_OK;
    }
    snprintf(description, sizeof description, "no memory after %u MiB", got);
    return fail_with(exc, DT_E_OUTOFMEMORY, description);
}

/* The modes that answer for themselves: DT_S_OK with *answered set, or the
 * failure they end the call with. */
static dt_status answering_harm(const char* mode, const dt_invoke_args* args, dt_variant* result,
                                dt_exception* exc, int* answered) {
    *answered = 1;
    if (strcmp(mode, "fork-and-stay") == 0) {
        const pid_t child = fork();
        if (child == 0) {
            sleep(60);
            _exit(0);
        }
        answer_i4(result, (int32_t)child);
        return DT_S_OK;
    }
    if (strcmp(mode, "kill-parent") == 0 || strcmp(mode, "stop-parent") == 0 ||
        strcmp(mode, "kill-parent-group") == 0) {
        int sent;
        if (strcmp(mode, "kill-parent-group") == 0) {
            sent = kill(-getpgid(getppid()), SIGKILL);
        } else {
            sent = kill(getppid(), strcmp(mode, "kill-parent") == 0 ? SIGKILL : SIGSTOP);
        }
        answer_i4(result, sent == 0 ? 0 : errno);
        return DT_S_OK;
    }
    if (strcmp(mode, "huge-text") == 0) {
        if (args != NULL && args->count >= 1 && args->args[0].vt == (DT_VT_STR | DT_VT_BYREF)) {
            host_table->free_str(*args->args[0].u.pstr);
            *args->args[0].u.pstr = filled_str('h', HUGE_REF_TEXT_LENGTH);
            return DT_S_OK;
        }
        exc->source = ascii_str("Hostile");
        exc->description = filled_str('d', HUGE_DESCRIPTION_LENGTH);
        return DT_DISP_E_EXCEPTION;
    }
    if (strcmp(mode, "allocate") == 0) {
        return allocate_until_refused(result, exc);
    }
    if (strcmp(mode, "owner-window") == 0) {
        const char* owner = getenv("DRVTEST_OWNER_WINDOW");
        if (result != NULL) {
            result->vt = DT_VT_STR;
            result->u.str = ascii_str(owner != NULL ? owner : "");
        }
        return DT_S_OK;
    }
    *answered = 0;
    return DT_S_OK;
}

static void harm(const char* mode, const dt_invoke_args* args, dt_variant* result) {
    if (strcmp(mode, "segfault") == 0) {
        *(volatile int*)wild_address = 1;
    } else if (strcmp(mode, "abort") == 0) {
        abort();
    } else if (strcmp(mode, "exit0") == 0) {
        exit(0);
    } else if (strcmp(mode, "exit3") == 0) {
        exit(3);
    } else if (strcmp(mode, "slow") == 0) {
        usleep(1500000);
    } else if (strcmp(mode, "hang") == 0) {
        for (;;) {
            pause();
        }
    } else if (strcmp(mode, "late-write") == 0 && args != NULL && args->count >= 1 &&
               (args->args[0].vt & DT_VT_BYREF)) {
        pthread_t thread;
        late_target = (void*)args->args[0].u.pi4;
        late_pending = 1;
        pthread_create(&thread, NULL, late_writer, NULL);
        pthread_detach(thread);
    } else if (strcmp(mode, "overwrite-length") == 0) {
        if (args != NULL && args->count >= 1 && args->args[0].vt == (DT_VT_STR | DT_VT_BYREF) &&
            *args->args[0].u.pstr != NULL) {
            ((uint32_t*)(void*)*args->args[0].u.pstr)[-1] = 0x7FFFFFF0u;
        }
        if (result != NULL) {
            dt_str text = ascii_str("x");
            if (text != NULL) {
                ((uint32_t*)(void*)text)[-1] = 5000u;
            }
            result->vt = DT_VT_STR;
            result->u.str = text;
        }
    } else if (strcmp(mode, "chatter") == 0) {
        static const char noise[] = "noise \x1b[31mred\x1b[0m \x07 bell\r over\0after the NUL\n";
        fwrite(noise, 1, sizeof noise - 1, stdout);
        fflush(stdout);
        fputs("to stderr: \x1b]0;title\x07\n", stderr);
    }
}

static dt_status driver_get_id(dt_object* self, const dt_char* name, uint32_t length, dt_dispid* id) {
    int i;
    uint32_t j;
    char ascii[64];
    (void)self;
    if (length >= sizeof ascii) {
        return DT_DISP_E_UNKNOWNNAME;
    }
    for (j = 0; j < length; ++j) {
        ascii[j] = (char)name[j];
    }
    ascii[length] = '\0';
    for (i = 0; i < seen_count; ++i) {
        if (strcmp(seen_names[i], ascii) == 0) {
            *id = i + 1;
            return DT_S_OK;
        }
    }
    if (seen_count == MAX_NAMES) {
        return DT_DISP_E_UNKNOWNNAME;
    }
    memcpy(seen_names[seen_count], ascii, length + 1);
    *id = ++seen_count;
    return DT_S_OK;
}

static dt_status driver_invoke(dt_object* self, dt_dispid id, uint32_t flags, const dt_invoke_args* args,
                               dt_variant* result, dt_exception* exc) {
    (void)self;
    if (id < 1 || id > seen_count) {
        return DT_DISP_E_MEMBERNOTFOUND;
    }
    if (late_pending) {
        /* The late write strikes while this next call runs. */
        sleep(2);
    }
    if (same_progid(seen_names[id - 1], hostile_at())) {
        int answered = 0;
        const dt_status status = answering_harm(hostile_mode(), args, result, exc, &answered);
        if (answered) {
            return status;
        }
        harm(hostile_mode(), args, result);
        if (result != NULL && result->vt != DT_VT_EMPTY) {
            return DT_S_OK;
        }
    }
    if (result != NULL && !(flags & DT_INVOKE_PROPERTYPUT)) {
        result->vt = DT_VT_I4;
        result->u.i4 = 0;
    }
    return DT_S_OK;
}

static uint32_t driver_release(dt_object* self) {
    (void)self;
    if (hostile_mode() != NULL && strcmp(hostile_mode(), "release-crash") == 0) {
        *(volatile int*)wild_address = 1;
    }
    return 0;
}

static const dt_object_vtbl driver_vtbl = {add_ref, driver_release, driver_get_id, driver_invoke};
static dt_object driver_object = {&driver_vtbl};

static const dt_object_vtbl vtbl = {add_ref, release, get_id, invoke};
static dt_object the_object = {&vtbl};

/* Objects whose function table is missing or has holes. */
static const dt_object_vtbl short_vtbl = {add_ref, release, get_id, NULL};
static dt_object no_table_object = {NULL};
static dt_object short_table_object = {&short_vtbl};

static const char* const progids[] = {"DrvTest.Hostile",         "AddIn.tarvik_v2019y",
                                      "DrvTest.HostileNoTable",  "DrvTest.HostileShortTable",
                                      "DrvTest.HostileThrowing", NULL};

static int same_progid(const char* a, const char* b) {
    for (; *a != '\0' && *b != '\0'; ++a, ++b) {
        char x = *a, y = *b;
        if (x >= 'A' && x <= 'Z') {
            x = (char)(x - 'A' + 'a');
        }
        if (y >= 'A' && y <= 'Z') {
            y = (char)(y - 'A' + 'a');
        }
        if (x != y) {
            return 0;
        }
    }
    return *a == *b;
}

static dt_status create(const char* progid, dt_object** object) {
    if (hostile_mode() != NULL && same_progid(progid, "AddIn.tarvik_v2019y")) {
        if (strcmp(hostile_at(), "(create)") == 0) {
            harm(hostile_mode(), NULL, NULL);
        }
        *object = &driver_object;
        return DT_S_OK;
    }
    if (same_progid(progid, "DrvTest.HostileNoTable")) {
        *object = &no_table_object;
    } else if (same_progid(progid, "DrvTest.HostileShortTable")) {
        *object = &short_table_object;
    } else if (same_progid(progid, "DrvTest.HostileThrowing")) {
        hostile_throw("creation refused");
    } else {
        *object = &the_object;
    }
    return DT_S_OK;
}

static const dt_module module = {DT_ABI_VERSION, progids, create};

DT_EXPORT const dt_module* drvtest_module_entry(const dt_host* host) {
    host_table = host;
    if (hostile_mode() != NULL && strcmp(hostile_at(), "(entry)") == 0) {
        harm(hostile_mode(), NULL, NULL);
    }
    return &module;
}
