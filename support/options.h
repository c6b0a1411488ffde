// The option globals (set by the command line and the INI files, read by every layer) and the
// start-up globals. Flags are bytes holding 0 or 1, numbers are 32-bit ints, strings are fixed
// buffers (a longer value is cut to fit). The option parser is the editor's (editor/editor.h).
#pragma once

#include <cstdint>

// ---------------------------------------------------------------- options that act in the editor

extern unsigned char devpaths;        // -dev: -game uses its file name as given
extern int default_mapnumber;         // -map (first one wins) / -edit (always): 0 = none requested
extern unsigned char skip_unk;        // -skipunknowns
extern unsigned char debug_act;       // -debugact
extern unsigned char fixwalls;        // 1; -nofixwalls clears it
extern unsigned char debug_nosound;   // -nosound
extern unsigned char allow_breakout;  // -break
extern unsigned char use_hw_video;    // -hardware_video
extern signed char VideoMode;         // -1; -VideoMode n (first one wins), -v0 = 0, -vx = -2
extern int window_scale;              // -1 = not given; -scale n (first one wins): 1 to 4, 0 = fit
extern int conwid;                    // 80; -console_w
extern int conlen;                    // 60; -console_h n stores n - 1
extern int map_W;                     // 512; -map_width
extern int map_H;                     // 512; -map_height
extern int VSW;                       // 8; -view_w
extern int VSH;                       // 8; -view_h
extern unsigned char view_w_set;      // 1 once -view_w was given
extern unsigned char view_h_set;      // 1 once -view_h was given
extern int screen_w, screen_h;        // 0 = not given (640 x 480); -screen WxH (first one wins),
                                      // 640 x 480 up to 3840 x 2160; -1 for -screen auto
extern char loadingpic[36];           // -loadingpic; empty = unset
extern int logx, logy, loglen;        // 0, 0, 60; -loadingpic_console x y lines
extern char editarea[256];            // -area: non-empty runs the area editor
extern unsigned char kob_notimer;     // -notimer
extern unsigned char kob_showfuncs;   // -showfuncs
extern int EggDistance;               // 11; -eggdistance
extern int undo_budget_mb;            // 64; -undo_mb: memory kept for undoing, in megabytes

// ---------------------------------------------------------------- options stored for the engine

extern unsigned char no_panic;            // -nopanic
extern unsigned char show_vrm_calls;      // -debugvrm / -debugvrms
extern unsigned char DebugVM;             // -debugvm
extern unsigned char use_light;           // 1; -nolight clears it
extern unsigned char vis_blanking;        // 1; -noblanking clears it
extern unsigned char reset_stats;         // -reset_stats
extern unsigned char reset_funcs;         // -reset_funcs
extern unsigned char enable_censorware;   // -censorware
extern unsigned char ShowRanges;          // -showranges
extern int conx, cony;                    // -console_x, -console_y
extern int speechfont;                    // -speechfont
extern int driftlevel;                    // 20; -driftlevel
extern unsigned char quickstart;          // -quickstart
extern unsigned char show_imap;           // -show_imap
extern int imapx, imapy;                  // 384, 240; -imapxy x y
extern unsigned char probeInvalidObject;  // -probe_ivo
extern int destroyhp;                     // -100; -destroy_hp
extern int vcpu_memory;                   // -vcpu_memory
extern int spr_alloc, seq_alloc, vrm_alloc, chr_alloc, til_alloc;  // -max_sprites ... -max_tiles
extern int wav_alloc, mus_alloc, pef_alloc, tab_alloc, tli_alloc;  // -max_wavs ... -max_tilelinks
extern int EggLockout;                    // 25; -egglockout
extern int ig_min, ig_hour, ig_day, ig_month, ig_year;  // -start_minute ... -start_year
extern int ig_day_of_month;               // -start_day_of_month
extern int turns_min;                     // 0; -turns_per_minute
extern int min_hour;                      // 60; -minutes_per_hour
extern int hour_day;                      // 24; -hours_per_day
extern int day_week;                      // 7; -days_per_week
extern int day_month;                     // 30; -days_per_month
extern int month_year;                    // 12; -months_per_year

// ---------------------------------------------------------------- start-up globals

extern unsigned char in_editor;       // 1 in the editor (shared code tests it)
extern int mapnumber;                 // the map being edited; 1 at load

// Restores every option global to its default.
void options_restore_defaults();
