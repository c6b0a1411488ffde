// The sprites and sequences sections of the resource script.
#include <allegro.h>

#include <cstring>
#include <vector>

#include "media/media.h"
#include "resources/images.h"
#include "resources/resources.h"
#include "resources/sections.h"
#include "support/support.h"

namespace {

// Builds the sprite table SPlist and the sequence table SQlist from two script sections. For each,
// a pre-scan counts the entries, allocates the table and records the names; the parse function
// then loads the pictures or fills in the animation data. Sequences name sprites and other
// sequences, and these names are turned into pointers, so the tables must stay in place
// afterwards. Parse_sequences pairs script lines with entries by order alone, so both passes must
// see the same lines. Code after a ResourceError uses the value just tested, so it relies on that
// call not returning.
char* line(int l) { return ResourceFile()->line[l]; }

// istricmp gives 0 for equal words, hence the negation.
bool is(const char* word, const char* keyword) { return !istricmp(word, keyword); }

char* copy_string(const char* s) { return res_copy(s, strlen(s)); }

// The line (index from 0) of each sprite's entry, for the faults of its picture.
std::vector<int> sprite_lines;

}  // namespace

// ---------------------------------------------------------------- sprites

void PreScan_sprites(int first, int last) {
    int count = 0;
    for (int l = first; l <= last; l++)
        if (strrest(line(l)) != NOTHING) count++;

    SPtot = count;
    ilog_printf("    Creating %d sprite entries ", count);
    SPlist = count > 0 ? (SPRITE*)res_alloc(count, sizeof(SPRITE)) : nullptr;
    ilog_printf("using %d bytes\n", (int)(count * sizeof(SPRITE)));

    sprite_lines.assign((size_t)count, -1);
    int n = 0;
    for (int l = first; l <= last && n < count; l++) {
        char* s = line(l);
        if (strfirst(s) == NOTHING) continue;
        char* file = strrest(s);
        if (file == NOTHING) continue;
        strstrip(file);
        SPlist[n].fname = file;
        SPlist[n].name = hardfirst(s);
        sprite_lines[(size_t)n] = l;
        n++;
    }
}

// Needs the file name recorded by PreScan_sprites. The dimensions come from the loaded image: 32
// by 16 pixels give an area of 512. The return value is the size of the image data, which
// Parse_sprites adds up.
int Init_Sprite(int index) {
    SPRITE* s = &SPlist[index];
    s->image = load_cached_sprite(s->fname, &s->corner);
    s->w = s->image->w;
    s->h = s->image->h;
    s->area = s->w * s->h;
    Plot(0);
    return s->image->size;
}

void Parse_sprites(int, int) {
    ilog_printf("    Load sprites..");
    if (SPtot > 0) Plot(SPtot);
    long bytes = 0;
    for (int i = 0; i < SPtot; i++) {
        // A picture that does not load is a fault of its entry's line. The check goes on without
        // the picture (the sprite keeps no image and a size of 0 x 0).
        fault_where(ResourceFileName(), i < (int)sprite_lines.size() ? sprite_lines[(size_t)i] + 1 : 0);
        res_record([&] { bytes += Init_Sprite(i); });
    }
    fault_where(ResourceFileName(), 0);
    ilog_printf("\n");
    ilog_printf("    Done.  %d bytes of image data allocated\n", (int)bytes);
}

// ---------------------------------------------------------------- sequences

void PreScan_sequences(int first, int last) {
    // A "name" or "quickname" line counts even when its name is missing. The loop below then
    // passes over it, and Parse_sequences reports it.
    int count = 0;
    for (int l = first; l <= last; l++) {
        const char* w = strfirst(line(l));
        if (is(w, "name") || is(w, "quickname")) count++;
    }

    SQtot = count;
    ilog_printf("    Creating %d animation entries ", count);
    SQlist = count > 0 ? (SEQUENCE*)res_alloc(count, sizeof(SEQUENCE)) : nullptr;
    ilog_printf("using %d bytes\n", (int)(count * sizeof(SEQUENCE)));

    int n = 0;
    for (int l = first; l <= last && n < count; l++) {
        char* s = line(l);
        const char* w = strfirst(s);
        if (w == NOTHING) continue;
        if (is(w, "name")) {
            char* rest = strrest(s);
            if (rest == NOTHING) continue;
            strstrip(rest);
            SQlist[n++].name = rest;
        } else if (is(w, "quickname")) {
            if (strrest(s) == NOTHING) continue;
            // Only the second word is the name here, as the sprite follows it. The word sits in a
            // buffer that later word calls reuse, so it is copied, unlike the rest of a "name"
            // line.
            SQlist[n++].name = copy_string(strgetword(s, 2));
        }
    }
}

void Parse_sequences(int first, int last) {
    ilog_printf("    Animation sequences");
    if (SQtot > 0) Plot(SQtot);

    // Per sequence (and the spare entry after the last): the line of its "jump_to", resolved
    // after the whole section is read.
    std::vector<int> jumpline(SQtot + 1, -1);
    int cur = 0;
    int fl_line = -1, end_line = -1;  // look-ahead of the current sequence's "name" line
    bool looked = false;

    // A sequence is started or completed: there must be one left for it, or every later sequence
    // would be paired with the wrong name (and the table overrun).
    auto entry = [&](int l) -> SEQUENCE* {
        if (cur >= SQtot) ResourceError(l, "This line comes after the last sequence", nullptr);
        return &SQlist[cur];
    };
    // An attribute line: after the last "end" it lands in the table's spare entry, unused.
    auto attr = [&]() -> SEQUENCE* { return &SQlist[cur]; };
    auto number = [&](int l, const char* message) -> long {
        const char* w = strgetword(line(l), 2);
        if (!strisnumber(w)) ResourceError(l, message, nullptr);
        return strgetnumber(w);
    };
    auto next_sequence = [&]() {
        cur++;
        looked = false;
        fl_line = end_line = -1;
    };

    // One line; `w` is its first word.
    auto read_line = [&](int l, const char* w) {
        char* s = line(l);
        if (is(w, "name")) {
            if (strrest(s) == NOTHING) ResourceError(l, "NA: This sequence has no name", nullptr);
            SEQUENCE* q = entry(l);
            q->frames = 0;
            q->flags = 0;
            q->x = q->y = 0;
            q->speed = 0;
            q->overlay = nullptr;
            q->translucency = 128;
            jumpline[cur] = -1;
            fl_line = end_line = -1;
            for (int k = l + 1; k <= last; k++) {
                const char* kw = strfirst(line(k));
                if (is(kw, "name")) break;
                if (fl_line < 0 && is(kw, "framelist:")) fl_line = k;
                if (end_line < 0 && is(kw, "end")) end_line = k;
            }
            const char* name = q->name ? q->name : NOTHING;
            if (fl_line < 0) ResourceError(l, "NA: This sequence has no FRAMELIST: entry!", name);
            if (end_line < 0) ResourceError(l, "NA: This sequence has no END entry!", name);
            int frames = 0;
            for (int k = fl_line + 1; k < end_line; k++)
                if (strfirst(line(k)) != NOTHING) frames++;
            if (frames == 0) ResourceError(l, "NA: This sequence has no frames at all!", name);
            q->frames = frames;
            res_drop(q->frame);  // a second "name" line before the sequence's "end"
            q->frame = (SPRITE**)res_alloc(frames, sizeof(SPRITE*));
            looked = true;
        }
        if (is(w, "framelist:")) {
            SEQUENCE* q = cur < SQtot ? &SQlist[cur] : nullptr;
            if (!q || !q->name) ResourceError(l, "FL: This sequence has no name", nullptr);
            if (!looked || fl_line < 0) ResourceError(l, "FL: This sequence has no FRAMELIST: entry!", q->name);
            if (end_line < 0) ResourceError(l, "FL: This sequence has no END entry!", q->name);
            int f = 0;
            for (int k = fl_line + 1; k < end_line && f < q->frames; k++) {
                const char* sw = strfirst(line(k));
                if (sw == NOTHING) continue;
                SPRITE* sp = find_spr(sw);
                // (The check names the frame's own line; the editor's report starts at "framelist:".)
                if (!sp) ResourceError(fault_keep_going ? k : l, "FL: Could not find this sprite", sw);
                q->frame[f++] = sp;
            }
        }
        if (is(w, "end")) {
            entry(l);
            Plot(0);
            next_sequence();
        }
        if (is(w, "quickname")) {
            const char* spr = strgetword(s, 3);
            if (spr == NOTHING)
                ResourceError(l, "QN: QuickName sequences must be defined as:\r\n QUICKNAME sequence_name sprite_name",
                              nullptr);
            SEQUENCE* q = entry(l);
            SPRITE* sp = find_spr(spr);
            if (!sp) ResourceError(l, "QN: Could not find this sprite", spr);
            q->frames = 1;
            res_drop(q->frame);
            q->frame = (SPRITE**)res_alloc(1, sizeof(SPRITE*));
            q->frame[0] = sp;
            q->speed = 0;
            q->flags = 0;
            q->x = q->y = 0;
            q->translucency = 128;
            jumpline[cur] = -1;
            Plot(0);
            next_sequence();
            return;
        }
        if (is(w, "pingpong")) {
            SEQUENCE* q = attr();
            q->flags |= SEQ_PINGPONG;
            if (q->frames < 2) ResourceError(l, "You must not have a pingpong sequence with only one frame!", nullptr);
        }
        if (is(w, "loop") || is(w, "looped") || is(w, "loops")) attr()->flags |= SEQ_LOOP;
        if (is(w, "stepped")) attr()->flags |= SEQ_STEPPED;
        if (is(w, "random")) attr()->flags |= SEQ_RANDOM;
        if (is(w, "onroof") || is(w, "chimney")) attr()->flags |= SEQ_ONROOF;
        if (is(w, "post_overlay") || is(w, "on_top")) attr()->flags |= SEQ_POSTOVERLAY;
        if (is(w, "wall")) attr()->flags |= SEQ_WALL;
        if (is(w, "x")) attr()->x = (int)number(l, "The X offset should be a number.");
        if (is(w, "y")) attr()->y = (int)number(l, "The Y offset should be a number.");
        if (is(w, "speed")) attr()->speed = (unsigned char)number(l, "The speed should be a number.");
        if (is(w, "overlay")) {
            SEQUENCE* q = attr();
            const char* sw = strgetword(s, 2);
            SPRITE* sp = find_spr(sw);
            if (!sp) ResourceError(l, "OV: Could not find this sprite", sw);
            q->overlay = sp;
        }
        if (is(w, "jump_to")) {
            attr()->flags |= SEQ_JUMPTO;
            jumpline[cur] = l;
        }
        if (is(w, "translucency")) {
            SEQUENCE* q = attr();
            const char* tw = strgetword(s, 2);
            long t = strgetnumber(tw);
            if (!strisnumber(tw) || t < 0 || t > 255)
                ResourceError(l, "The translucency should be a number between 0 and 255", nullptr);
            q->translucency = (int)t;
        }
    };

    // Going on after an error (the project check): a wrong "name" or "framelist:" line skips the
    // rest of its sequence, up to its "end" or the start of the next sequence, either of which
    // completes the sequence's entry when the pre-scan gave it one; any other wrong line is
    // skipped alone.
    bool skipping = false, owns_entry = false;
    for (int l = first; l <= last; l++) {
        char w[64];
        const char* fw = strfirst(line(l));
        if (fw == NOTHING) continue;
        strncpy(w, fw, sizeof w - 1);
        w[sizeof w - 1] = 0;
        if (skipping) {
            bool starts = is(w, "name") || is(w, "quickname");
            if (!starts && !is(w, "end")) continue;
            skipping = false;
            if (owns_entry) next_sequence();
            if (!starts) continue;
        }
        if (res_record([&] { read_line(l, w); })) continue;
        bool named = strrest(line(l)) != NOTHING && cur < SQtot;
        if (is(w, "name") || is(w, "framelist:")) {
            skipping = true;
            owns_entry = is(w, "framelist:") ? cur < SQtot : named;
        } else if (is(w, "quickname") && named) {
            next_sequence();  // a sequence of one line, which has its entry
        }
    }

    ilog_printf("\n");
    ilog_printf("      Aftertouches...\n");
    for (int i = 0; i < cur && i < SQtot; i++) {
        SEQUENCE* q = &SQlist[i];
        if (!(q->flags & SEQ_JUMPTO) || jumpline[i] < 0) continue;
        char target[4096];
        strncpy(target, strgetword(line(jumpline[i]), 2), sizeof target - 1);
        target[sizeof target - 1] = 0;
        bool found = res_record([&] {
            int n = getnum4sequence(target);
            if (n < 0) ResourceError(jumpline[i], "SQJT: Could not find sequence:", target);
            q->jumpto = &SQlist[n];
        });
        if (!found) q->flags &= ~SEQ_JUMPTO;
    }
}
