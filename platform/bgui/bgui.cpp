// Dialog kit: a thin layer of our own over Allegro 4's dialog engine.
#include "platform/bgui/bgui.h"

#include <allegro/internal/aintern.h>

#include <dirent.h>
#include <strings.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "support/support.h"

int bgui_face = 0;
int bgui_light = 0;
int bgui_shadow = 0;
int bgui_dark = 0;
int bgui_fg = 0;
int bgui_bg = 0;
int bgui_select = 0;

namespace {

constexpr int kTitleHeight = 16;
BITMAP* behind = nullptr;  // the screen as it was when the running dialog opened
bool colours_set = false;

// Where the dialogs draw: the caller's surface (then `present` brings it to the screen), or the
// library's screen.
BITMAP* surface = nullptr;
void (*present)() = nullptr;
std::chrono::steady_clock::time_point presented;

BITMAP* target() { return surface ? surface : gui_get_screen(); }
int target_w() { return surface ? surface->w : SCREEN_W; }
int target_h() { return surface ? surface->h : SCREEN_H; }

// What the running dialog drew reaches the screen, at most every 10 ms (the dialog engine sends
// its idle message on every pass of its loop, also while a button or a scroll bar is held).
void present_soon(bool now) {
    if (!present) return;
    auto t = std::chrono::steady_clock::now();
    if (!now && t - presented < std::chrono::milliseconds(10)) return;
    presented = t;
    present();
}

void box3d(BITMAP* bmp, int x1, int y1, int x2, int y2, int fill, bool raised) {
    int tl_out = raised ? bgui_light : bgui_dark;
    int tl_in = raised ? makecol(255, 255, 255) : bgui_shadow;
    int br_out = raised ? bgui_dark : bgui_light;
    int br_in = raised ? bgui_shadow : makecol(255, 255, 255);
    hline(bmp, x1, y1, x2, tl_out);
    vline(bmp, x1, y1, y2, tl_out);
    hline(bmp, x1 + 1, y1 + 1, x2 - 1, tl_in);
    vline(bmp, x1 + 1, y1 + 1, y2 - 1, tl_in);
    hline(bmp, x1, y2, x2, br_out);
    vline(bmp, x2, y1, y2, br_out);
    hline(bmp, x1 + 1, y2 - 1, x2 - 1, br_in);
    vline(bmp, x2 - 1, y1 + 1, y2 - 1, br_in);
    if (x2 - x1 >= 4 && y2 - y1 >= 4) rectfill(bmp, x1 + 2, y1 + 2, x2 - 2, y2 - 2, fill);
}

void ensure_colours() {
    if (!colours_set) bgui_init_colours();
}

void use_gui_colours() {
    gui_fg_color = bgui_fg;
    gui_bg_color = bgui_bg;
    gui_mg_color = bgui_shadow;
}

// Drags the whole running dialog while the left button is held on a window's title bar.
void drag_dialog(DIALOG* d) {
    if (!active_dialog) return;
    int ox = gui_mouse_x(), oy = gui_mouse_y();
    while (gui_mouse_b()) {
        int nx = gui_mouse_x(), ny = gui_mouse_y();
        if (nx != ox || ny != oy) {
            int dx = nx - ox, dy = ny - oy;
            if (d->x + dx < 0) dx = -d->x;
            if (d->y + dy < 0) dy = -d->y;
            if (d->x + d->w + dx > target_w()) dx = target_w() - d->x - d->w;
            if (d->y + d->h + dy > target_h()) dy = target_h() - d->y - d->h;
            for (DIALOG* o = active_dialog; o->proc; o++) {
                o->x += dx;
                o->y += dy;
            }
            ox += dx;
            oy += dy;
            scare_mouse();
            if (behind) blit(behind, target(), 0, 0, 0, 0, behind->w, behind->h);
            broadcast_dialog_message(MSG_DRAW, 0);
            unscare_mouse();
            present_soon(true);
        }
        rest(10);
    }
}

// Moves the dialog so that the box around all its objects is centred on the drawing target.
void centre(DIALOG* dialog) {
    if (!surface) {
        centre_dialog(dialog);
        return;
    }
    int x1 = 1 << 30, y1 = 1 << 30, x2 = -(1 << 30), y2 = -(1 << 30);
    for (DIALOG* d = dialog; d->proc; d++) {
        x1 = std::min(x1, d->x);
        y1 = std::min(y1, d->y);
        x2 = std::max(x2, d->x + d->w);
        y2 = std::max(y2, d->y + d->h);
    }
    if (x1 > x2) return;
    int dx = (surface->w - (x2 - x1)) / 2 - x1, dy = (surface->h - (y2 - y1)) / 2 - y1;
    for (DIALOG* d = dialog; d->proc; d++) {
        d->x += dx;
        d->y += dy;
    }
}

// The dialog engine's loop. On the caller's surface the pointer stays where the caller put it
// (the library's own loop would move it onto the drawing target) and every pass may present.
int run(DIALOG* dialog, int focus) {
    if (!surface) return do_dialog(dialog, focus);
    DIALOG_PLAYER* player = init_dialog(dialog, focus);
    if (!player) return -1;
    while (update_dialog(player)) {
        present_soon(false);
        rest(1);
    }
    return shutdown_dialog(player);
}

}  // namespace

void bgui_init_colours() {
    bgui_face = makecol(160, 160, 160);
    bgui_light = makecol(208, 208, 208);
    bgui_shadow = makecol(96, 96, 96);
    bgui_dark = makecol(0, 0, 0);
    bgui_fg = makecol(0, 0, 0);
    bgui_bg = makecol(255, 255, 255);
    bgui_select = makecol(0, 0, 128);
    colours_set = true;
}

void bgui_set_face(int colour) {
    ensure_colours();
    bgui_face = colour;
}

void bgui_raised_box(BITMAP* bmp, int x1, int y1, int x2, int y2) {
    ensure_colours();
    box3d(bmp, x1, y1, x2, y2, bgui_face, true);
}

void bgui_sunk_box(BITMAP* bmp, int x1, int y1, int x2, int y2) {
    ensure_colours();
    box3d(bmp, x1, y1, x2, y2, bgui_face, false);
}

void bgui_set_surface(BITMAP* bmp, void (*show)()) {
    surface = bmp;
    present = bmp ? show : nullptr;
    gui_set_screen(bmp);
}

int bgui_window_proc(int msg, DIALOG* d, int) {
    if (msg == MSG_IDLE) {
        present_soon(false);
    } else if (msg == MSG_DRAW) {
        BITMAP* s = gui_get_screen();
        box3d(s, d->x, d->y, d->x + d->w - 1, d->y + d->h - 1, d->bg, true);
        const char* title = (const char*)d->dp;
        if (title && *title) {
            hline(s, d->x + 2, d->y + kTitleHeight, d->x + d->w - 3, d->fg);
            textout_centre_ex(s, font, title, d->x + d->w / 2, d->y + 5, d->fg, -1);
        }
    } else if (msg == MSG_CLICK) {
        const char* title = (const char*)d->dp;
        if (title && *title && gui_mouse_y() < d->y + kTitleHeight) drag_dialog(d);
    }
    return D_O_K;
}

int bgui_text_proc(int msg, DIALOG* d, int) {
    if (msg == MSG_DRAW && d->dp) {
        BITMAP* s = gui_get_screen();
        const char* text = (const char*)d->dp;
        if (d->d1 == 1)
            textout_centre_ex(s, font, text, d->x + d->w / 2, d->y + (d->h - 8) / 2, d->fg, -1);
        else
            textout_ex(s, font, text, d->x, d->y, d->fg, -1);
    }
    return D_O_K;
}

int bgui_button_proc(int msg, DIALOG* d, int c) {
    if (msg == MSG_START) d->flags |= D_EXIT;
    if (msg != MSG_DRAW) return d_button_proc(msg, d, c);
    BITMAP* s = gui_get_screen();
    bool down = (d->flags & D_SELECTED) != 0;
    box3d(s, d->x, d->y, d->x + d->w - 1, d->y + d->h - 1, d->bg, !down);
    int off = down ? 1 : 0;
    const char* label = (const char*)d->dp;
    if (label)
        textout_centre_ex(s, font, label, d->x + d->w / 2 + off, d->y + (d->h - 8) / 2 + off, d->fg,
                          -1);
    if (d->flags & D_GOTFOCUS) rect(s, d->x + 3, d->y + 3, d->x + d->w - 4, d->y + d->h - 4, d->fg);
    return D_O_K;
}

namespace {

// The library's font with a blank pixel row above and below every glyph. The library's list draws
// its rows one font height apart and outlines the chosen row over that row's first and last pixel
// rows, which with the plain font covers the top of the row's letters.
FONT* list_font() {
    static FONT* padded = nullptr;
    if (padded) return padded;
    if (!font || !is_mono_font(font)) return font;
    FONT* f = extract_font_range(font, -1, -1);
    if (!f) return font;
    for (FONT_MONO_DATA* m = static_cast<FONT_MONO_DATA*>(f->data); m; m = m->next)
        for (int i = 0; i < m->end - m->begin; i++) {
            FONT_GLYPH* g = m->glyphs[i];
            if (!g) continue;
            size_t stride = (size_t)(g->w + 7) / 8, rows = (size_t)g->h;
            FONT_GLYPH* p = static_cast<FONT_GLYPH*>(_al_malloc(sizeof(FONT_GLYPH) + stride * (rows + 2)));
            if (!p) continue;
            p->w = g->w;
            p->h = (short)(rows + 2);
            memset(p->dat, 0, stride * (rows + 2));
            memcpy(p->dat + stride, g->dat, stride * rows);
            _al_free(g);
            m->glyphs[i] = p;
        }
    f->height += 2;
    padded = f;
    return padded;
}

// The entries as the list shows them: one longer than the list is wide is cut in its middle.
bgui_list_getter shown_source = nullptr;
int shown_chars = 0;
char shown_text[512];
const char* shown_getter(int index, int* count) {
    const char* text = shown_source(index, count);
    if (index < 0 || !text) return text;
    return strmiddle(shown_text, sizeof shown_text, text, shown_chars);
}

}  // namespace

// A list keeps the keyboard when the pointer moves onto nothing that takes the focus (the
// dialog's background, or outside it): the arrow keys go on moving its selection. The pointer
// onto a button still moves the focus there, as everywhere in the kit.
//
// The library's list cuts an entry that does not fit at its end, so that names that differ only
// there look the same: the entry is given to it cut in the middle instead ("~"), to the width the
// library leaves for text (the list's width less its margins, and less the scroll bar when there
// is one).
int bgui_list_proc(int msg, DIALOG* d, int c) {
    if (msg == MSG_START) d->flags |= D_EXIT;
    if (msg == MSG_LOSTFOCUS) return D_WANTFOCUS;
    FONT* plain = font;
    font = list_font();
    bgui_list_getter source = (bgui_list_getter)d->dp;
    // (The library's list sends itself messages, to draw itself while a click is held: the
    // getter is then the cutting one already.)
    if (source == shown_getter) source = nullptr;
    bgui_list_getter outer_source = shown_source;
    int outer_chars = shown_chars;
    if (source) {
        int count = 0;
        source(-1, &count);
        int rows = (d->h - 4) / text_height(font);
        bool bar = count > rows;
        shown_source = source;
        shown_chars = (d->w - 2 - (bar ? 22 : 10)) / text_length(font, "W");
        d->dp = (void*)shown_getter;
    }
    int ret = d_list_proc(msg, d, c);
    if (source) d->dp = (void*)source;
    shown_source = outer_source;
    shown_chars = outer_chars;
    font = plain;
    return ret;
}

int bgui_do_dialog(DIALOG* dialog, int focus) {
    ensure_colours();
    use_gui_colours();
    centre(dialog);
    BITMAP* s = gui_get_screen();
    BITMAP* saved = behind;
    behind = create_bitmap(s->w, s->h);
    if (behind) blit(s, behind, 0, 0, 0, 0, s->w, s->h);
    int ret = run(dialog, focus);
    if (behind) {
        scare_mouse();
        blit(behind, s, 0, 0, 0, 0, behind->w, behind->h);
        unscare_mouse();
        destroy_bitmap(behind);
    }
    behind = saved;
    return ret;
}

namespace {

// Return (or Enter) in a question presses the button that has the input focus, or the question's
// own default button when none has it: the focus follows the pointer, and a pointer that moved off
// the buttons (or that the library first placed inside the question and then learnt to be
// elsewhere) takes it away. An object of no size that takes the key as its shortcut; d1 is the
// default button's index, d2 is set to the button pressed.
int alert_return_proc(int msg, DIALOG* d, int) {
    if (msg != MSG_KEY || !active_dialog) return D_O_K;
    int pressed = d->d1;
    for (int i = 0; active_dialog[i].proc; i++)
        if (active_dialog[i].proc == bgui_button_proc && (active_dialog[i].flags & D_GOTFOCUS))
            pressed = i;
    d->d2 = pressed;
    return D_CLOSE;
}

}  // namespace

int bgui_question(const char* title, const char* line1, const char* line2, int count,
                  const char* const* labels, const int* keys, int enter) {
    ensure_colours();
    if (count < 1) count = 1;
    if (count > 4) count = 4;
    if (enter < 1 || enter > count) enter = 1;
    int longest = 0;
    for (const char* t : {title, line1, line2})
        if (t && (int)strlen(t) > longest) longest = (int)strlen(t);
    int bw = 80;
    for (int i = 0; i < count; i++)
        if (labels[i] && (int)strlen(labels[i]) * 8 + 16 > bw) bw = (int)strlen(labels[i]) * 8 + 16;
    int w = longest * 8 + 32;
    int buttons_w = bw * count + 16 * (count - 1);
    if (w < buttons_w + 32) w = buttons_w + 32;
    if (w < 200) w = 200;
    int h = kTitleHeight + 16 + 12 + 12 + 12 + 20 + 10;
    int by = h - 30;
    int bx = (w - buttons_w) / 2;
    DIALOG d[10];
    memset(d, 0, sizeof d);
    int n = 0;
    d[n++] = {bgui_window_proc, 0, 0, w, h, bgui_fg, bgui_face, 0, 0, 0, 0, (void*)title, nullptr, nullptr};
    d[n++] = {bgui_text_proc, 0, kTitleHeight + 10, w, 12, bgui_fg, bgui_face, 0, 0, 1, 0,
              (void*)(line1 ? line1 : ""), nullptr, nullptr};
    d[n++] = {bgui_text_proc, 0, kTitleHeight + 24, w, 12, bgui_fg, bgui_face, 0, 0, 1, 0,
              (void*)(line2 ? line2 : ""), nullptr, nullptr};
    int first = n;
    for (int i = 0; i < count; i++)
        d[n++] = {bgui_button_proc, bx + i * (bw + 16), by, bw, 20, bgui_fg, bgui_face, keys ? keys[i] : 0, 0, 0, 0,
                  (void*)labels[i], nullptr, nullptr};
    int returns = n;
    d[n++] = {alert_return_proc, 0, 0, 0, 0, 0, 0, '\r', 0, first + enter - 1, -1, nullptr, nullptr, nullptr};
    d[n++] = {alert_return_proc, 0, 0, 0, 0, 0, 0, '\n', 0, first + enter - 1, -1, nullptr, nullptr, nullptr};
    d[n] = {nullptr, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr};
    // The focus starts on the button Enter chooses.
    int ret = bgui_do_dialog(d, first + enter - 1);
    if (ret == returns || ret == returns + 1) ret = d[ret].d2;
    if (ret >= first && ret < first + count) return ret - first + 1;
    return count;  // Esc: the last button
}

int bgui_alert(const char* title, const char* line1, const char* line2, const char* b1,
               const char* b2, int c1, int c2) {
    const char* labels[2] = {b1, b2};
    const int keys[2] = {c1, c2};
    return bgui_question(title, line1, line2, b2 ? 2 : 1, labels, keys, 1);
}

// ---------------------------------------------------------------- the file selector

namespace {

std::vector<std::string> fs_entries;  // "../", the folders ("name/"), then the files
char* fs_text = nullptr;              // the edit field's text
DIALOG* fs_edit = nullptr;
DIALOG* fs_list = nullptr;

const char* fs_getter(int index, int* count) {
    if (index < 0) {
        *count = (int)fs_entries.size();
        return nullptr;
    }
    return index < (int)fs_entries.size() ? fs_entries[index].c_str() : nullptr;
}

// The folder part of a path: everything up to and including its last "/".
std::string folder_of(const char* path) {
    const char* slash = strrchr(path, '/');
    return slash ? std::string(path, slash + 1) : std::string();
}

// Whether a file name has one of the extensions of a list such as "map;mz1" (any case).
bool extension_matches(const char* name, const char* ext) {
    if (!ext || !*ext) return true;
    const char* dot = strrchr(name, '.');
    if (!dot) return false;
    std::string list = ext;
    size_t start = 0;
    while (start <= list.size()) {
        size_t end = list.find(';', start);
        if (end == std::string::npos) end = list.size();
        std::string one = list.substr(start, end - start);
        if (!one.empty() && !strcasecmp(dot + 1, one.c_str())) return true;
        start = end + 1;
    }
    return false;
}

void list_folder(const std::string& folder, const char* ext) {
    fs_entries.clear();
    std::vector<std::string> folders, files;
    if (DIR* dir = opendir(folder.empty() ? "." : folder.c_str())) {
        while (dirent* e = readdir(dir)) {
            if (e->d_name[0] == '.') continue;  // this folder, the parent (listed first), hidden
            std::string path = folder + e->d_name;
            if (path_is_dir(path.c_str()))
                folders.push_back(std::string(e->d_name) + "/");
            else if (extension_matches(e->d_name, ext))
                files.push_back(e->d_name);
        }
        closedir(dir);
    }
    std::sort(folders.begin(), folders.end());
    std::sort(files.begin(), files.end());
    fs_entries.push_back("../");
    fs_entries.insert(fs_entries.end(), folders.begin(), folders.end());
    fs_entries.insert(fs_entries.end(), files.begin(), files.end());
}

// The list: choosing an entry writes its path into the edit field.
std::string fs_folder;
int fs_list_proc(int msg, DIALOG* d, int c) {
    int before = d->d1;
    int ret = bgui_list_proc(msg, d, c);
    if (msg != MSG_START && msg != MSG_END && d->d1 != before && fs_edit && fs_text &&
        d->d1 >= 0 && d->d1 < (int)fs_entries.size()) {
        snprintf(fs_text, (size_t)fs_edit->d1 + 1, "%s%s", fs_folder.c_str(),
                 fs_entries[d->d1].c_str());
        fs_edit->d2 = (int)strlen(fs_text);
        object_message(fs_edit, MSG_DRAW, 0);
    }
    return ret;
}

// The keys that move through the list: Up, Down, Page Up, Page Down, Home and End.
bool moves_list(int c) {
    int sc = c >> 8;
    return sc == KEY_UP || sc == KEY_DOWN || sc == KEY_PGUP || sc == KEY_PGDN || sc == KEY_HOME || sc == KEY_END;
}

// The path field: it has the keyboard first, but the keys that move through the list move the
// list's selection (and so the path in the field), wherever the focus is.
int fs_edit_proc(int msg, DIALOG* d, int c) {
    if (msg == MSG_CHAR && fs_list && moves_list(c)) {
        object_message(fs_list, MSG_CHAR, c);
        return D_USED_CHAR;
    }
    return d_edit_proc(msg, d, c);
}

// The entry of the list a path names (its last part), or 0 ("../").
int entry_of(const char* path) {
    const char* slash = strrchr(path, '/');
    const char* name = slash ? slash + 1 : path;
    for (size_t i = 1; *name && i < fs_entries.size(); i++)
        if (fs_entries[i] == name) return (int)i;
    return 0;
}

}  // namespace

int bgui_file_select(const char* message, char* path, const char* ext, int size) {
    ensure_colours();
    use_gui_colours();
    if (!path || size < 2) return 0;
    char text[1024];
    int room = std::min(size, (int)sizeof text) - 1;
    canonicalize_filename(text, path, sizeof text);
    text[room] = 0;
    const int w = 400, h = 300;
    for (;;) {
        // A folder named in the field is opened, with a "/" after its name.
        if (path_is_dir(text) && text[strlen(text) - 1] != '/' && (int)strlen(text) < room)
            strcat(text, "/");
        fs_folder = folder_of(text);
        list_folder(fs_folder, ext);
        int fg = bgui_fg, face = bgui_face, bg = bgui_bg;
        DIALOG dlg[] = {
            {bgui_window_proc, 0, 0, w, h, fg, face, 0, 0, 0, 0, (void*)message, nullptr, nullptr},
            {fs_edit_proc, 16, 26, w - 32, 12, fg, bg, 0, D_EXIT, room, (int)strlen(text), text, nullptr, nullptr},
            {fs_list_proc, 16, 46, w - 140, h - 62, fg, bg, 0, 0, entry_of(text), 0, (void*)fs_getter, nullptr, nullptr},
            {bgui_button_proc, w - 112, 46, 96, 16, fg, face, 0, 0, 0, 0, (void*)"OK", nullptr, nullptr},
            {bgui_button_proc, w - 112, 70, 96, 16, fg, face, 0, 0, 0, 0, (void*)"Cancel", nullptr, nullptr},
            {nullptr, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr},
        };
        fs_text = text;
        fs_edit = &dlg[1];
        fs_list = &dlg[2];
        int ret = bgui_do_dialog(dlg, 1);
        fs_text = nullptr;
        fs_edit = nullptr;
        fs_list = nullptr;
        if (ret < 0 || ret == 4) return 0;
        // Enter or a double click on an entry of the list takes that entry; the field (Enter) and
        // OK take the field's text, unless it is only the folder shown (nothing was chosen or
        // typed since it opened): then the entry highlighted, so that Enter on "../" opens the
        // folder above.
        bool just_the_folder = fs_folder == text;
        if ((ret == 2 || just_the_folder) && dlg[2].d1 >= 0 && dlg[2].d1 < (int)fs_entries.size())
            snprintf(text, (size_t)room + 1, "%s%s", fs_folder.c_str(), fs_entries[dlg[2].d1].c_str());
        char chosen[1024];
        canonicalize_filename(chosen, text, sizeof chosen);
        snprintf(text, (size_t)room + 1, "%s", chosen);
        if (path_is_dir(text) || !text[0] || text[strlen(text) - 1] == '/') continue;
        snprintf(path, (size_t)size, "%s", text);
        return 1;
    }
}
