// The allocator and the word functions.
#include "support/support.h"

#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace {
// NOTHING points here, and the word functions return it for "no word". strcount and hardfirst
// compare the address, so an empty string elsewhere is not the same thing.
char nothing_text[1] = {0};

const int kRingSize = 25;
const int kBufSize = 4096;
char ring[kRingSize][kBufSize];
// Starts at the last slot so that the first strLocalBuf call uses slot 0. A buffer is handed out
// again on the 25th call after it, so text needed longer must be copied.
int ring_index = kRingSize - 1;

// Copies s into a 4096-byte buffer, cut to fit.
void copy_cut(char* dst, const char* s) {
    size_t n = strlen(s);
    if (n >= (size_t)kBufSize) n = kBufSize - 1;
    memcpy(dst, s, n);
    dst[n] = 0;
}
}  // namespace

char* NOTHING = nothing_text;

void M_init() { remove("fortify.out"); }

void* M_get(long count, long size) {
    char detail[64];
    if (count <= 0) {
        // A negative count is refused like none at all.
        long bytes = 0;
        if (__builtin_mul_overflow(count, size, &bytes)) bytes = LONG_MIN;
        snprintf(detail, sizeof detail, "%ld bytes", bytes);
        vash_panic("M_get() - Silly quantity requested: ", detail);
    }
    if (size <= 0) {
        snprintf(detail, sizeof detail, "%ld bytes", size);
        vash_panic("M_get() - Silly amount requested: ", detail);
    }
    long total = 0;
    void* block = nullptr;
    // The spare element is counted in: M_get(9, 4) asks for 40 bytes. Testing both steps first
    // keeps count + 1 below from overflowing.
    bool overflow = __builtin_add_overflow(count, 1L, &total) || __builtin_mul_overflow(total, size, &total);
    if (!overflow) block = calloc((size_t)(count + 1), (size_t)size);
    if (!block) {
        if (overflow) total = LONG_MAX;
        snprintf(detail, sizeof detail, "%ld bytes", total);
        vash_panic("M_get() - Out of memory requesting: ", detail);
    }
    return block;
}

void* M_get_one(long size) {
    char detail[64];
    if (size <= 0) {
        snprintf(detail, sizeof detail, "%ld bytes", size);
        vash_panic("M_get() - Silly amount requested: ", detail);
    }
    void* block = calloc(1, (size_t)size);
    if (!block) {
        snprintf(detail, sizeof detail, "%ld bytes", size);
        vash_panic("M_get() - Out of memory requesting: ", detail);
    }
    return block;
}

void M_free(void* block) {
    // Unlike free, this stops the program on null, so an optional block is tested before the call,
    // as iclose does with the name.
    if (!block) vash_panic("Attempting to free a NULL pointer", nullptr);
    free(block);
}

// Control characters count as space too, but 0 does not, which stops the skipping loops at the end
// of a string.
int isxspace(int c) { return c >= 1 && c <= 32; }

char* strLocalBuf() {
    ring_index = (ring_index + 1) % kRingSize;
    ring[ring_index][0] = 0;
    return ring[ring_index];
}

char* strfirst(const char* s) {
    char* buf = strLocalBuf();
    if (!s || s == NOTHING || !s[0] || s[0] == '\n') return NOTHING;
    // The text up to the first space, cut to fit the buffer (only that much is copied).
    const char* space = strchr(s, ' ');
    size_t n = space ? (size_t)(space - s) : strlen(s);
    if (n >= (size_t)kBufSize) n = kBufSize - 1;
    memcpy(buf, s, n);
    buf[n] = 0;
    for (const char* p = buf; *p; p++)
        if (!isxspace((unsigned char)*p)) return buf;
    return NOTHING;
}

const char* strrest(const char* s) {
    if (!s) return NOTHING;
    const char* p = s;
    while (*p && isxspace((unsigned char)*p)) p++;
    if (!*p) return NOTHING;
    while (*p && !isxspace((unsigned char)*p)) p++;
    if (!*p) return NOTHING;
    while (*p && isxspace((unsigned char)*p)) p++;
    if (!*p) return NOTHING;
    return p;
}

char* strrest(char* s) { return const_cast<char*>(strrest(static_cast<const char*>(s))); }

int strcount(const char* s) {
    if (!s) return 0;
    char buf[kBufSize];
    // The copy is cut to 4095 bytes, so words beyond that are not counted.
    copy_cut(buf, s);
    int n = 0;
    const char* p = buf;
    while (*p && isxspace((unsigned char)*p)) p++;
    if (!*p) return 0;
    n = 1;
    for (const char* r = strrest(p); r != NOTHING; r = strrest(r)) n++;
    return n;
}

char* strgetword(const char* s, int n) {
    if (n == 1) return strfirst(s);
    if (!s || n < 1) return NOTHING;
    char buf[kBufSize];
    copy_cut(buf, s);
    int counter = 1;
    for (char* p = buf; *p; p++) {
        if (!isxspace((unsigned char)*p)) continue;
        *p = 0;
        // In a run of spaces only the last has a non-space behind it, so the run counts once. In
        // "get up now" word 2 is found at "up now", and strfirst copies "up" into a ring buffer,
        // since buf ends with this call.
        if (!isxspace((unsigned char)p[1])) {
            counter++;
            if (counter == n) return strfirst(p + 1);
        }
    }
    return NOTHING;
}

void strstrip(char* s) {
    if (!s || s == NOTHING) return;
    size_t len = strlen(s);
    if (len < 2) return;
    char* p = s;
    while (*p && isxspace((unsigned char)*p)) p++;
    if (!*p) return;
    // For "  ab " len is 5 and keep is 3. The move takes one byte more to bring the terminator
    // along, and the loop then cuts the space at the end.
    size_t keep = len - (size_t)(p - s);
    memmove(s, p, keep + 1);
    for (char* e = s + keep - 1; e >= s && isxspace((unsigned char)*e); e--) *e = 0;
}

char* hardfirst(char* s) {
    if (!s) return s;
    char* rest = strrest(s);
    // rest is the start of the second word, so rest[-1] is the space before it: "take  sword"
    // becomes "take " and strstrip removes what is left.
    if (rest != NOTHING) rest[-1] = 0;
    strstrip(s);
    return s;
}

namespace {
int compare(const char* a, const char* b, bool fuzzy) {
    // Not 0, so a null never counts as equal, not even to another null.
    if (!a || !b) return 666;
    for (;; a++, b++) {
        unsigned char ca = (unsigned char)*a, cb = (unsigned char)*b;
        if (ca == cb) {
            if (!ca) return 0;
            continue;
        }
        int la = tolower(ca), lb = tolower(cb);
        if (la != lb) {
            // The star is looked at where the texts first differ: "sword*" matches "Sword of fire"
            // at the sixth character, whatever follows.
            if (fuzzy && (ca == '*' || cb == '*')) return 0;
            return la - lb;
        }
    }
}
}  // namespace

int istricmp(const char* a, const char* b) { return compare(a, b, false); }
int istricmp_fuzzy(const char* a, const char* b) { return compare(a, b, true); }

long strgetnumber(const char* s) {
    if (!s) return 0;
    return strtol(s, nullptr, 10);
}

int strisnumber(const char* s) {
    if (!s || !*s) return 0;
    for (; *s; s++)
        if (!isdigit((unsigned char)*s) && *s != '+' && *s != '-') return 0;
    return 1;
}

void strslash(char* s) {
    if (!s) return;
    for (; *s; s++)
        if (*s == '\\') *s = '/';
}

void strdeck(char* s, int c) {
    if (!s || c == 0) return;
    for (; *s; s++)
        if ((unsigned char)*s == (unsigned char)c) *s = ' ';
}

// buf needs 12 bytes for the longest decimal, -2147483648 with its terminator. Radix 16 shows the
// bits without a sign, so -1 gives "ffffffff".
char* itoa(int value, char* buf, int radix) {
    if (radix == 10) {
        sprintf(buf, "%d", value);
    } else if (radix == 16) {
        sprintf(buf, "%x", (unsigned)value);
    } else {
        char detail[32];
        snprintf(detail, sizeof detail, "%d", radix);
        vash_panic("itoa() - unsupported radix", detail);
    }
    return buf;
}

char* strmiddle(char* out, size_t size, const char* text, int width) {
    if (!out || size == 0) return out;
    if (!text) text = "";
    if (width < 0) width = 0;
    if ((size_t)width > size - 1) width = (int)(size - 1);
    size_t len = strlen(text);
    if (len <= (size_t)width) {
        memcpy(out, text, len + 1);
        return out;
    }
    // Below 3 there is no room for a beginning, a tilde and an end, so the text is simply cut.
    if (width < 3) {
        memcpy(out, text, (size_t)width);
        out[width] = 0;
        return out;
    }
    // The tilde takes one place: width 10 gives a head of 5 and a tail of 4, which fills the width
    // exactly.
    size_t head = (size_t)width / 2, tail = (size_t)width - 1 - head;
    memcpy(out, text, head);
    out[head] = '~';
    memcpy(out + head + 1, text + len - tail, tail);
    out[width] = 0;
    return out;
}
