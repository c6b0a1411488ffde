// The real editor started on a copy of the demo project, with helpers to click in the editor's own
// coordinates, to answer dialogs and to save and quit.
#pragma once

#include <allegro.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <functional>
#include <string>

#include "tests/harness/editor_gui.h"

namespace edgui {

using edh::object_number;
using edh::object_with;
using edh::occurrences;
using edh::set_tile;
using edh::slurp;
using edh::spit;
using edh::tile_at;
using edh::tile_offset;
using edh::u32;

class EditorGui : public edh::EditorGuiTest {
protected:
    // The editor samples the buttons once a main-loop pass, so a press is held long enough for a
    // slow pass on a loaded machine to see it.
    void click_at(int px, int py, int button = 1) {
        point(px, py);
        pointer_placed();
        std::string b = std::to_string(button);
        edh::run_shell("DISPLAY=" + display + " xdotool mousedown " + b, 5);
        usleep(300000);  // the press held, as a person holds it
        edh::run_shell("DISPLAY=" + display + " xdotool mouseup " + b, 5);
    }
    // Every dialog of the editor covers the middle of the screen.
    bool opens_dialog(std::function<void()> act) {
        return changes(act, screen_w / 2 - 120, screen_h / 2 - 40, 240, 60);
    }
    bool key_opens_dialog(const std::string& k) { return opens_dialog([&] { key(k); }); }
    bool click_opens_dialog(int px, int py, int button = 1) {
        return opens_dialog([&] { click_at(px, py, button); });
    }
    // Types text into the dialog on screen, one key a character.
    void type(const std::string& text) {
        for (char c : text) {
            if (c == ':')
                key("colon");
            else if (c == ' ')
                key("space");
            else if (c == '_')
                key("underscore");
            else
                key(std::string(1, c));
        }
    }
    // Answers the dialog on screen with a key and waits until it is gone (the middle of the
    // screen changes).
    void answer(const std::string& k) {
        opens_dialog([&] { key(k); });
    }
    // The view's top-left corner onto square (sx, sy), typed into the X and Y read-outs.
    void view_at(int sx, int sy) {
        ASSERT_TRUE(click_opens_dialog(24 + 20, 40 + 6)) << "no X question";
        type(std::to_string(sx));
        answer("Return");
        ASSERT_TRUE(click_opens_dialog(112 + 20, 40 + 6)) << "no Y question";
        type(std::to_string(sy));
        answer("Return");
    }
    // F2 and Enter: map 1 is saved under its own number; waits until the boot log says the save
    // is done (every file in place).
    void save() {
        int before = occurrences(boot_log(), "Map 1 saved\n");
        ASSERT_TRUE(key_opens_dialog("F2")) << "no save question";
        key("Return");
        ASSERT_TRUE(wait_log_count("Map 1 saved\n", before)) << boot_log();
    }
    // Whether `text`, drawn in the library's own font in one colour on another, is on the screen.
    bool shows(const std::string& text) {
        static bool up = install_allegro(SYSTEM_NONE, &errno, atexit) == 0;
        if (!up) return false;
        set_color_depth(8);
        BITMAP* mask = create_bitmap(text_length(font, text.c_str()), text_height(font));
        clear_to_color(mask, 0);
        textout_ex(mask, font, text.c_str(), 0, 0, 1, -1);
        edh::Image img = screenshot();
        bool found = false;
        for (int y = win_y; !found && y + mask->h <= win_y + screen_h; y++)
            for (int x = win_x; !found && x + mask->w <= win_x + screen_w; x++) {
                int ink = -1;
                bool same = true;
                for (int my = 0; same && my < mask->h; my++)
                    for (int mx = 0; same && mx < mask->w; mx++) {
                        edh::Rgb c = img.at(x + mx, y + my);
                        int rgb = c.r << 16 | c.g << 8 | c.b;
                        if (getpixel(mask, mx, my)) {
                            if (ink < 0) ink = rgb;
                            same = rgb == ink;
                        } else {
                            same = ink < 0 || rgb != ink;
                        }
                    }
                found = same && ink >= 0;
            }
        destroy_bitmap(mask);
        return found;
    }
    // Waits (up to 30 s) until `text` is on the screen.
    bool comes_up(const std::string& text) {
        return wait_until([&] { return shows(text); });
    }
    // The editor window's title.
    std::string title() {
        std::string name;
        edh::run_shell("DISPLAY=" + display + " xdotool getwindowname " + window + " 2>/dev/null", 5, &name);
        while (!name.empty() && isspace((unsigned char)name.back())) name.pop_back();
        return name;
    }
    // Whether the title says that the map has unsaved changes (it ends in " *").
    bool unsaved() {
        std::string t = title();
        return t.size() > 2 && t.compare(t.size() - 2, 2, " *") == 0;
    }
    // Esc and the quit question, then the editor's end: `k` "Return" saves the map under its
    // number, "Escape" ends without saving. With unsaved changes the question offers Save (then
    // the number is asked, and answered with `k`) and Don't save; without, "Yes" brings the save
    // question, answered with `k`.
    void quit(const std::string& k) {
        ASSERT_TRUE(key_opens_dialog("Escape")) << "no quit question";
        // (The title was set before the question was drawn.)
        bool changed = unsaved();
        if (changed && k == "Escape") {
            key("d");  // Don't save
        } else {
            // The save question takes the quit question's place.
            ASSERT_TRUE(key_opens_dialog(changed ? "s" : "y")) << "no save question";
            ASSERT_TRUE(running()) << "ended before the save question";
            key(k);
        }
        EXPECT_EQ(wait_exit(20), 0) << boot_log() << out() << err();
    }
};

}  // namespace edgui
