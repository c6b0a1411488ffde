// Boot log, panics, the user-exit teardown and the bug reporter.
#include "support/support.h"

#include <csignal>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

// Until ilog_start there is no log: a call through the pointer then ends in ilog_text's own panic
// ("Missing call to ilog_start") rather than in a jump through a null pointer.
ilog_fn ilog_printf = ilog_text;
int buggy = 0;
int ilog_break = 1;
int vash_devmode = 0;
int allegro_up = 0;

vash_exit_fn vash_exit_hook = nullptr;
void (*vash_stop_hook)(const char* message, const char* detail) = nullptr;
void (*vash_gfx_text_hook)() = nullptr;
void (*vash_console_detach_hook)() = nullptr;
void (*vash_bug_console_hook)(const char* text) = nullptr;
void (*vash_sound_term_hook)() = nullptr;
// While this is set, a panic is reported through it and the process exits without the teardown or
// the printed frame.
fault_fn fault_hook = nullptr;
int fault_keep_going = 0;

namespace {
char* log_path = nullptr;
char where_file[1024] = "";
long where_line = 0;
// Set by the first panic before its teardown, so a panic raised during that teardown takes the
// short way out instead of starting over.
bool panicking = false;
bool user_exit_done = false;
bool gfx_killed = false;

const char kPanicTop[] =
    "* PANIC: **********************************************************************\n";
const char kSafeTop[] =
    "* SAFEPANIC: ******************************************************************\n";
// Ends in a carriage return, not a newline: on a terminal the message then overprints the row from
// its left edge, and a short one leaves the right-hand star standing.
const char kEmptyLine[] =
    "*                                                                             *\r";
const char kBottom[] =
    "*******************************************************************************\n\n\n";

// Appends formatted text to the log; panics when the log cannot be opened. The broken log is
// dropped first, so that the panic's own log lines do not fail again and hide its frame.
void log_append(const char* format, va_list args) {
    if (!log_path) return;
    // Opened and closed for each message, so the text has left the stdio buffer even if the
    // program dies right after.
    FILE* f = fopen(log_path, "a");
    if (!f) {
        // The panic still needs the path after log_path is freed, hence the copy.
        static char broken[4096];
        snprintf(broken, sizeof broken, "%s", log_path);
        free(log_path);
        log_path = nullptr;
        vash_panic("Could not append to log file", broken);
    }
    vfprintf(f, format, args);
    fclose(f);
}

void print_frame(const char* top, const char* message, const char* detail) {
    fputs(top, stdout);
    printf("%s* %s\n", kEmptyLine, message ? message : "");
    if (detail) printf("%s* %s\n", kEmptyLine, detail);
    fputs(kBottom, stdout);
}
}  // namespace

void fault_where(const char* file, long line) {
    if (!file) {
        where_file[0] = 0;
        where_line = 0;
        return;
    }
    // The comparison spares a copy for each line of the same file, and also keeps snprintf from
    // copying where_file onto itself.
    if (strcmp(where_file, file) != 0) snprintf(where_file, sizeof where_file, "%s", file);
    where_line = line;
}

const char* fault_where_file() { return where_file; }
long fault_where_line() { return where_line; }

void Fault(const char* file, long line, const char* message, const char* detail, int fatal) {
    if (!fault_hook) return;
    if (!file) {
        file = where_file[0] ? where_file : nullptr;
        line = where_line;
    }
    fault_hook(file, line, message ? message : "", detail, fatal);
}

// The hook runs before exit; if it returns, the process still ends with the given status.
void vash_exit(int status, const char* message, const char* detail) {
    fflush(stdout);
    fflush(stderr);
    if (vash_exit_hook) vash_exit_hook(status, message, detail);
    exit(status);
}

char* ilog_start(const char* current, const char* previous) {
    if (log_path) vash_panic("Bootlog already started", nullptr);
    ilog_printf = ilog_text;
    // Removed first because rename does not replace an existing file on every platform.
    remove(previous);
    rename(current, previous);
    size_t n = strlen(current) + 1;
    log_path = static_cast<char*>(malloc(n));
    if (!log_path) vash_panic("M_get() - Out of memory requesting: ", "log path");
    memcpy(log_path, current, n);
    return log_path;
}

void ilog_text(const char* format, ...) {
    if (!log_path) vash_panic("ilog_text() - Missing call to ilog_start", nullptr);
    va_list args;
    va_start(args, format);
    va_list copy;
    // vprintf uses up args, so the second pass, to the log file, needs its own copy.
    va_copy(copy, args);
    vprintf(format, args);
    fflush(stdout);
    log_append(format, copy);
    va_end(copy);
    va_end(args);
}

// Writes to the file alone and does nothing without a log, so the teardown and panic code can call
// it before ilog_start without causing another panic.
void ilog_quiet(const char* format, ...) {
    if (!log_path) return;
    va_list args;
    va_start(args, format);
    log_append(format, args);
    va_end(args);
}

void vash_superpanic() {
    fputs("Causing an exception...\n", stderr);
    fflush(stderr);
    raise(SIGTRAP);
}

void KillGFX() {
    if (gfx_killed) return;
    // Set before the hooks run, so a call coming back from one of them returns at once.
    gfx_killed = true;
    ilog_quiet("Kill GFX:\n");
    if (vash_gfx_text_hook) vash_gfx_text_hook();
    ilog_quiet("Kobcon-Term\n");
    if (vash_console_detach_hook) vash_console_detach_hook();
    ilog_printf = ilog_text;
}

void vash_userexitfunction() {
    if (user_exit_done) {
        ilog_quiet("iUser Exit: already done\n");
        return;
    }
    ilog_quiet("iUser Exit\n");
    // Marked done before the work: a panic inside a hook must not run the teardown again.
    user_exit_done = true;
    if (!gfx_killed) KillGFX();
    if (vash_sound_term_hook) vash_sound_term_hook();
}

void vash_stopping(const char* message, const char* detail) {
    if (vash_stop_hook) vash_stop_hook(message ? message : "", detail);
}

void vash_panic(const char* message, const char* detail) {
    if (!message) message = "";
    vash_stopping(message, detail);
    if (fault_hook) {
        Fault(nullptr, 0, message, detail, 1);
        vash_exit(1, message, detail);
    }
    if (panicking) {
        printf("Panic Panic\n%s\n", message);
        if (detail) printf("%s\n", detail);
        vash_exit(1, message, detail);
    }
    panicking = true;
    // The teardown comes before the frame, so the frame is printed after the graphics and console
    // hooks have run.
    vash_userexitfunction();
    fputs("(!)\n", stdout);
    print_frame(kPanicTop, message, detail);
    ilog_quiet("PANIC:\n");
    ilog_quiet("\n");
    // Passed as an argument, since a percent sign in the message would otherwise be read as a
    // format.
    ilog_quiet("%s", message);
    ilog_quiet("\n");
    if (detail) ilog_quiet("%s", detail);
    ilog_quiet("\n");
    if (getenv("SUPERPANIC")) vash_superpanic();
    vash_exit(1, message, detail);
}

// Unlike vash_panic, this runs neither the stop hook nor the teardown and writes nothing to the
// log.
void vash_safepanic(const char* message, const char* detail) {
    if (!message) message = "";
    if (fault_hook) {
        Fault(nullptr, 0, message, detail, 1);
        vash_exit(1, message, detail);
    }
    print_frame(kSafeTop, message, detail);
    vash_exit(1, message, detail);
}

// Returns to the caller, unlike the panics: the fault is reported as non-fatal and buggy stays
// set. Text beyond 4095 characters is cut off.
void Bug(const char* format, ...) {
    char text[4096];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    ilog_quiet("BUG: %s", text);
    if (vash_bug_console_hook) vash_bug_console_hook(text);
    buggy = 1;
    Fault(nullptr, 0, text, nullptr, 0);
}

void vash_reset_for_tests() {
    free(log_path);
    log_path = nullptr;
    panicking = false;
    user_exit_done = false;
    gfx_killed = false;
    ilog_printf = ilog_text;
    fault_where(nullptr, 0);
}
