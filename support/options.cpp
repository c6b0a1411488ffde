// The option globals with their defaults, and the start-up globals.
#include "support/options.h"

// Every numeric and flag option with its default, in one list so that the defaults exist once.
#define ED_NUMERIC_OPTIONS(X)                                                                       \
    X(unsigned char, devpaths, 0) X(int, default_mapnumber, 0) X(unsigned char, skip_unk, 0)      \
    X(unsigned char, debug_act, 0) X(unsigned char, fixwalls, 1) X(unsigned char, debug_nosound, 0) \
    X(unsigned char, allow_breakout, 0) X(unsigned char, use_hw_video, 0)                          \
    X(signed char, VideoMode, -1) X(int, window_scale, -1) X(int, conwid, 80) X(int, conlen, 60)  \
    X(int, map_W, 512) X(int, map_H, 512) X(int, VSW, 8) X(int, VSH, 8) X(int, logx, 0)           \
    X(int, logy, 0) X(unsigned char, view_w_set, 0) X(unsigned char, view_h_set, 0)                \
    X(int, screen_w, 0) X(int, screen_h, 0)                                                        \
    X(int, loglen, 60) X(unsigned char, kob_notimer, 0) X(unsigned char, kob_showfuncs, 0)         \
    X(int, EggDistance, 11) X(unsigned char, no_panic, 0) X(unsigned char, show_vrm_calls, 0)      \
    X(unsigned char, DebugVM, 0) X(unsigned char, use_light, 1) X(unsigned char, vis_blanking, 1)  \
    X(unsigned char, reset_stats, 0) X(unsigned char, reset_funcs, 0)                              \
    X(unsigned char, enable_censorware, 0) X(unsigned char, ShowRanges, 0) X(int, conx, 0)         \
    X(int, cony, 0) X(int, speechfont, 0) X(int, driftlevel, 20) X(unsigned char, quickstart, 0)   \
    X(unsigned char, show_imap, 0) X(int, imapx, 384) X(int, imapy, 240)                           \
    X(unsigned char, probeInvalidObject, 0) X(int, destroyhp, -100) X(int, vcpu_memory, 0)         \
    X(int, spr_alloc, 0) X(int, seq_alloc, 0) X(int, vrm_alloc, 0) X(int, chr_alloc, 0)            \
    X(int, til_alloc, 0) X(int, wav_alloc, 0) X(int, mus_alloc, 0) X(int, pef_alloc, 0)            \
    X(int, tab_alloc, 0) X(int, tli_alloc, 0) X(int, EggLockout, 25) X(int, ig_min, 0)             \
    X(int, ig_hour, 0) X(int, ig_day, 0) X(int, ig_month, 0) X(int, ig_year, 0)                    \
    X(int, ig_day_of_month, 0) X(int, turns_min, 0) X(int, min_hour, 60) X(int, hour_day, 24)      \
    X(int, day_week, 7) X(int, day_month, 30) X(int, month_year, 12) X(int, undo_budget_mb, 64)

// ED_NUMERIC_OPTIONS is expanded twice, here into definitions and in options_restore_defaults into
// assignments: X(int, conwid, 80) becomes "int conwid = 80;" and later "conwid = 80;". A new
// numeric option therefore needs one entry in the list, plus an extern line in options.h with the
// same type, or the compiler rejects the pair.
#define ED_DEFINE(type, name, value) type name = value;
ED_NUMERIC_OPTIONS(ED_DEFINE)
#undef ED_DEFINE

char loadingpic[36] = "";
// Text options stand outside the list because an array cannot be assigned after its definition. A
// new one needs its own line here and another in options_restore_defaults.
char editarea[256] = "";

// ---------------------------------------------------------------- start-up globals

unsigned char in_editor = 0;
// in_editor and mapnumber are not in the list, so options_restore_defaults leaves them as they
// are.
int mapnumber = 1;

void options_restore_defaults() {
#define ED_RESET(type, name, value) name = value;
    // The type goes unused in this expansion. Options go back to their listed value, not to zero:
    // fixwalls becomes 1 and destroyhp -100.
    ED_NUMERIC_OPTIONS(ED_RESET)
#undef ED_RESET
    loadingpic[0] = 0;
    // A zero first byte is enough to empty the string; the bytes behind it stay as they were.
    editarea[0] = 0;
}
