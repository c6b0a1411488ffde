// The characters section of the resource script: one OBJECT template per "name" line, filled by the
// attribute lines that follow it.
#include <algorithm>
#include <cstddef>
#include <cstring>

#include "compiler/compiler.h"
#include "media/media.h"
#include "resources/object_record.h"
#include "resources/resources.h"
#include "resources/sections.h"
#include "support/options.h"
#include "support/support.h"

namespace {

// The length is passed separately, so a piece out of the middle of a line can be copied without
// first ending it with a zero.
char* copy_text(const char* s, size_t n) { return res_copy(s, n); }

// Both usage texts go to ResourceError from set_area, whichever word of the line is wrong, so each
// describes the whole line.
const char kSolidUsage[] =
    "\r\nPartly-solid objects must be declared with a polarity and four numbers:\r\n"
    "SETSOLID [H or V] <x offset> <y offset> <width> <height>";
const char kActiveUsage[] =
    "\r\nObjects with Active Areas must be declared with a polarity and four numbers:\r\n"
    "SetActiveArea [H or V] <x offset> <y offset> <width> <height>";

// The kind picks the case of the switch in Parse_characters; several words may share one, and the
// other fields of the Keyword row then tell them apart. A new kind needs both a row in kKeywords
// and a case there.
enum Kind {
    K_NAME,
    K_STAT,       // a number into stats or maxstats
    K_PROXIMITY,
    K_SEQ,        // a direction sequence
    K_DESC,       // description / short
    K_LABEL,      // race / rank / party
    K_FUNC,       // a function name into a funcs slot
    K_NORESURRECT,
    K_CONVERSATION,
    K_BEHAVE,
    K_LIGHT,
    K_QUANTITY,
    K_CONTAINS,
    K_SOLIDAREA,  // setsolid / subsolid
    K_ACTIVEAREA, // setarea / setactive / setactivearea
    K_IGNORE,
    K_DECORATIVE,
    K_FLAGS,      // bits of flags
    K_NPCSET,     // bits set in stats->npcflags
    K_NPCCLEAR,   // bits cleared in stats->npcflags
    K_MOVED,      // belongs to the sequences section now
};

// One row of the keyword table. Which fields after kind carry a meaning depends on the kind; the
// rest stay 0 or null.
struct Keyword {
    const char* word;
    Kind kind;
    // K_STAT: 1 = maxstats, 0 = stats; K_SEQ: direction; K_DESC: 0 desc, 1 shortdesc;
    // K_LABEL: 0 rank, 1 race, 2 party; K_FUNC: slot offset in FUNCS
    long arg;
    // A member pointer, not an address: "hp" and "max_hp" both hold &STATS::hp, and arg decides
    // whether it is applied to stats or maxstats.
    int32_t STATS::*field;   // K_STAT
    uint32_t bits;           // K_FLAGS, K_NPCSET, K_NPCCLEAR; K_FUNC: 1 = also IS_TRIGGER
    const char* message;     // K_STAT error, K_MOVED error
};

#define STAT(w, max, f, msg) {w, K_STAT, max, &STATS::f, 0, msg}
#define SIMPLE(w, k) {w, k, 0, nullptr, 0, nullptr}
// The byte offset of the slot within FUNCS lets one case of the switch serve all script function
// names. The slot must be a char array of 32 bytes, the size that case gives to fill_slot.
#define FUNC(w, slot) {w, K_FUNC, (long)offsetof(FUNCS, slot), nullptr, 0, nullptr}
#define FLAG(w, b) {w, K_FLAGS, 0, nullptr, b, nullptr}
#define NPC(w, b) {w, K_NPCSET, 0, nullptr, (uint32_t)(b), nullptr}

// In the order in which the keywords are tried.
const Keyword kKeywords[] = {
    SIMPLE("name", K_NAME),
    STAT("hp", 0, hp, "The character's health must be a number."),
    STAT("max_hp", 1, hp, "The character's maximum health must be a number."),
    STAT("dexterity", 0, dex, "The character's dexterity must be a number."),
    STAT("max_dexterity", 1, dex, "The character's maximum dexterity must be a number."),
    STAT("strength", 0, str, "The character's strength must be a number."),
    STAT("max_strength", 1, str, "The character's maximum strength must be a number."),
    STAT("intelligence", 0, intel, "The character's intelligence must be a number."),
    STAT("max_intelligence", 1, intel, "The character's maximum intelligence must be a number."),
    STAT("weight", 0, weight, "The character's weight must be a number."),
    STAT("damage", 0, damage, "The damage it causes must be a number."),
    STAT("armour", 0, armour, "The armour value must be a number."),
    STAT("armor", 0, armour, "The armour value must be a number."),
    STAT("max_damage", 1, damage, "The maximum damage it causes must be a number."),
    STAT("max_armour", 1, armour, "The armour value must be a number."),
    STAT("max_armor", 1, armour, "The armour value must be a number."),
    STAT("karma", 0, karma, "The karma it adds/subtracts must be a number."),
    STAT("bulk", 0, bulk, "The object's bulk must be a number."),
    STAT("max_bulk", 1, bulk, "The object's bulk capacity must be a number."),
    STAT("range", 0, range, "The weapon's range must be a number."),
    STAT("max_range", 1, range, "The weapon's range must be a number."),
    STAT("speed", 1, speed, "The object's speed must be a number."),
    STAT("level", 0, level, "The object's level must be a number."),
    SIMPLE("proximity", K_PROXIMITY),
    STAT("radius", 0, radius, "The object's radius must be a number."),
    {"left", K_SEQ, WEST, nullptr, 0, nullptr},
    {"right", K_SEQ, EAST, nullptr, 0, nullptr},
    {"up", K_SEQ, NORTH, nullptr, 0, nullptr},
    {"down", K_SEQ, SOUTH, nullptr, 0, nullptr},
    {"description", K_DESC, 0, nullptr, 0, nullptr},
    {"short", K_DESC, 1, nullptr, 0, nullptr},
    {"race", K_LABEL, 1, nullptr, 0, nullptr},
    {"rank", K_LABEL, 0, nullptr, 0, nullptr},
    {"party", K_LABEL, 2, nullptr, 0, nullptr},
    FUNC("IfUsed", use),
    SIMPLE("behave", K_BEHAVE),
    SIMPLE("behaviour", K_BEHAVE),
    SIMPLE("behavior", K_BEHAVE),
    {"IfTriggered", K_FUNC, (long)offsetof(FUNCS, stand), nullptr, 1, nullptr},
    FUNC("IfKilled", kill),
    FUNC("IfDead", kill),
    FUNC("IfLooked", look),
    FUNC("IfLookedAt", look),
    FUNC("IfLook", look),
    FUNC("IfHurt", hurt),
    FUNC("IfDamaged", hurt),
    FUNC("Init", init),
    FUNC("OnInit", init),
    FUNC("IfWield", wield),
    FUNC("IfWielded", wield),
    FUNC("IfHorrified", horror),
    FUNC("resurrect", resurrect),
    FUNC("resurrect_to", resurrect),
    FUNC("resurrect_as", resurrect),
    SIMPLE("no_resurrect", K_NORESURRECT),
    FUNC("Attack", attack),
    FUNC("user1", user1),
    FUNC("user2", user2),
    SIMPLE("light", K_LIGHT),
    SIMPLE("setsolid", K_SOLIDAREA),
    SIMPLE("subsolid", K_SOLIDAREA),
    SIMPLE("setarea", K_ACTIVEAREA),
    SIMPLE("setactive", K_ACTIVEAREA),
    SIMPLE("setactivearea", K_ACTIVEAREA),
    SIMPLE("schedule", K_IGNORE),
    FLAG("solid", IS_SOLID),
    FLAG("will_open", CAN_OPEN),
    FLAG("blocklight", DOES_BLOCKLIGHT),
    FLAG("blockslight", DOES_BLOCKLIGHT),
    FLAG("invisible", IS_INVISIBLE),
    FLAG("system", IS_SYSTEM),
    FLAG("hidden", IS_SHADOW | IS_INVISIBLE),
    FLAG("translucent", IS_TRANSLUCENT),
    {"post_overlay", K_MOVED, 0, nullptr, 0, "Post Overlay is moved to Section: Sequences"},
    FLAG("window", IS_OVERLAY | DOES_BLOCKLIGHT),
    FLAG("fixed", IS_FIXED),
    FLAG("container", IS_CONTAINER),
    FLAG("wielded", CAN_WIELD),
    FLAG("tabletop", IS_TABLETOP | IS_SOLID),
    FLAG("spikeproof", IS_SPIKEPROOF),
    FLAG("person", IS_PERSON),
    SIMPLE("quantity", K_QUANTITY),
    FLAG("boat", IS_BOAT),
    FLAG("shadow", IS_SHADOW),
    SIMPLE("decorative", K_DECORATIVE),
    FLAG("horrific", IS_HORRIBLE),
    SIMPLE("Conversation", K_CONVERSATION),
    SIMPLE("contains", K_CONTAINS),
    FLAG("fragile", IS_FRAGILE),
    {"onroof", K_MOVED, 0, nullptr, 0, "OnRoof/Chimney is moved to Section: Sequences"},
    {"on_roof", K_MOVED, 0, nullptr, 0, "OnRoof/Chimney is moved to Section: Sequences"},
    {"chimney", K_MOVED, 0, nullptr, 0, "OnRoof/Chimney is moved to Section: Sequences"},
    {"male", K_NPCCLEAR, 0, nullptr, (uint32_t)IS_FEMALE, nullptr},
    NPC("female", IS_FEMALE),
    NPC("know_name", KNOW_NAME),
    NPC("is_hero", IS_HERO),
    NPC("cant_eat", CANT_EAT),
    NPC("cant_drink", CANT_EAT),
    NPC("wont_shut_doors", NOT_CLOSE_DOOR),
    NPC("wont_open_doors", NOT_OPEN_DOOR),
    NPC("link_to_npc", IS_SYMLINK),
    NPC("link_to_other_npc", IS_SYMLINK),
    NPC("link_to_another_npc", IS_SYMLINK),
    NPC("symlink", IS_SYMLINK),
    NPC("biological", IS_BIOLOGICAL),
    NPC("guard", IS_GUARD),
    NPC("spawned", IS_SPAWNED),
};

#undef STAT
#undef SIMPLE
#undef FUNC
#undef FLAG
#undef NPC

// A linear search without regard to case; the first matching row wins. Null means an unknown word,
// which the caller must test before it looks at the kind.
const Keyword* find_keyword(const char* word) {
    for (const Keyword& k : kKeywords)
        if (!istricmp(k.word, word)) return &k;
    return nullptr;
}

// The text between the first and the last double quote of line (empty when there is only one).
char* quoted_text(const char* line) {
    // Searching from both ends keeps quotes inside the text: for description "the "old" key" the
    // result is the "old" key. With a single quote a and b are equal, and with none both are null;
    // either way the result is an empty string and not an error.
    const char* a = strchr(line, '"');
    const char* b = strrchr(line, '"');
    if (!a || b <= a) return copy_text("", 0);
    return copy_text(a + 1, (size_t)(b - a - 1));
}

// Copies name into a slot of size bytes; a name that does not fit is an error of the line.
void fill_slot(char* slot, size_t size, const char* name, long line, const char* message) {
    // A slot of 32 bytes takes 31 letters and the ending zero. The copy below has no limit of its
    // own, so it relies on ResourceError leaving this function when the name is too long.
    if (strlen(name) >= size) ResourceError(line, message, name);
    strcpy(slot, name);
}

// Reads one area line: word 2 is the polarity, words 3 to 6 are x, y, width and height. "SETSOLID
// H 1 2 3 4" sets solid_h to x 1, y 2, w 3, h 4 and leaves solid_v as it was, so an object may
// have one line for each polarity.
void set_area(OBJECT* o, const char* line, long l, bool solid) {
    const char* usage = solid ? kSolidUsage : kActiveUsage;
    const char* pol = strgetword(line, 2);
    bool h = !istricmp(pol, "H"), v = !istricmp(pol, "V");
    if (!h && !v) ResourceError(l, usage, pol);
    // The four numbers are gathered here first, so that a wrong word among them leaves the
    // template's area unchanged. Each is kept as a byte.
    unsigned char value[4];
    for (int i = 0; i < 4; i++) {
        const char* w = strgetword(line, 3 + i);
        if (!strisnumber(w)) ResourceError(l, usage, w);
        value[i] = (unsigned char)strgetnumber(w);
    }
    OBJAREA* a = solid ? (h ? &o->solid_h : &o->solid_v) : (h ? &o->active_h : &o->active_v);
    a->x = value[0];
    a->y = value[1];
    a->w = value[2];
    a->h = value[3];
}

// Gives a template its sub-records and default values before any attribute line is applied. The
// name must already be set by PreScan_characters, since the resurrect default below is taken from
// it.
void start_template(OBJECT* o) {
    o->personalname = static_cast<char*>(res_alloc(32, 1));
    o->maxstats = static_cast<STATS*>(res_alloc(1, sizeof(STATS)));
    o->stats = static_cast<STATS*>(res_alloc(1, sizeof(STATS)));
    o->funcs = static_cast<FUNCS*>(res_alloc(1, sizeof(FUNCS)));
    o->user = static_cast<USEDATA*>(res_alloc(1, sizeof(USEDATA)));
    o->labels = static_cast<LABELS*>(res_alloc(1, sizeof(LABELS)));
    // NOTHING is a marker compared by address elsewhere in this file, so a label that was never
    // given can be told from one with text.
    o->labels->rank = o->labels->race = o->labels->party = NOTHING;

    FUNCS* f = o->funcs;
    // The cache fields start at -1; a "Conversation" line later sets tcache to 1.
    f->ucache = f->tcache = f->kcache = f->lcache = f->scache = -1;
    f->hcache = f->icache = f->wcache = f->horcache = -1;
    o->solid_h = o->solid_v = o->active_h = o->active_v = OBJAREA{0, 0, 0, 0};
    o->stats->tick = 0;
    o->stats->owner = nullptr;
    o->target = nullptr;
    // -1 means that no behaviour has been given; the "behave" case tests for it to refuse a second
    // one.
    o->activity = -1;
    o->user->list1 = nullptr;  // the user data's word at byte 248 of the script layout
    strcpy(o->personalname, "-");
    // Both fields share one string literal, so the text must not be changed in place. The
    // "description" and "short" lines put a new string in the field through res_replace.
    o->desc = o->shortdesc = const_cast<char*>("No description");
    // By default a character resurrects as itself; "no_resurrect" or a "resurrect" line overrides
    // this later. The copy is cut to the slot because a name over 31 letters can still get here
    // when the check goes on after the pre-scan's error, and strncpy writes no ending zero when it
    // fills its limit.
    if (o->name) {
        strncpy(f->resurrect, o->name, sizeof f->resurrect - 1);
        f->resurrect[sizeof f->resurrect - 1] = 0;
    }
    OB_Funcs(o);
}

}  // namespace

// First pass over the section, to be run before Parse_characters with the same range of lines. It
// counts the "name" lines, allocates CHlist once at that size, then goes over the lines again to
// store the names.
void PreScan_characters(int first, int last) {
    TEXTFILE* tf = ResourceFile();
    CHtot = 0;
    for (int l = first; l <= last; l++)
        if (!istricmp(strfirst(tf->line[l]), "name")) CHtot++;
    ilog_printf("    Creating %d characters ", CHtot);
    // At least one record is requested, so a section without characters does not ask for zero
    // items.
    CHlist = static_cast<OBJECT*>(res_alloc(std::max(CHtot, 1), sizeof(OBJECT)));
    ilog_printf("using %d bytes\n", (int)(CHtot * sizeof(OBJECT)));
    int n = 0;
    for (int l = first; l <= last; l++) {
        char* line = tf->line[l];
        if (istricmp(strfirst(line), "name")) continue;
        char* rest = strrest(line);
        // A "name" line without a name is counted in CHtot but takes no entry. Parse_characters
        // skips it as well, so the two stay in step: with three "name" lines of which the second
        // is empty, entries 0 and 1 are used and entry 2 stays unused at the end.
        if (rest == NOTHING) continue;
        // The check goes on after the error with the name as it is.
        if (strlen(rest) > 31) res_record([&] { ResourceError(l, "This name exceeds 31 letters", rest); });
        // The pointer from strrest is stored as it is, with no copy made here.
        CHlist[n++].name = rest;
    }
}

// Second pass: each "name" line moves on to the next entry of CHlist, and the lines after it fill
// that entry until the next "name". It needs CHtot, CHlist and the names from PreScan_characters.
void Parse_characters(int first, int last) {
    TEXTFILE* tf = ResourceFile();
    ilog_printf("    Setting up characters");
    Plot(std::max(CHtot, 1));
    // Index of the template being filled; -1 until the first "name" line.
    int cur = -1;
    // Going on after errors (the project check): a "name" line without a name skips the lines up
    // to the next "name" (the pre-scan gave it no template); another wrong line is skipped alone.
    bool skipping = false;
    // Handles one line. A return or an error ends that line alone, while cur and skipping are
    // captured by reference and carry over to the next.
    auto read_line = [&](int l) {
        const char* line = tf->line[l];
        if (!line[0]) return;
        const char* word = strfirst(line);
        const Keyword* k = find_keyword(word);
        if (k && k->kind == K_NAME) {
            // Cleared before the name is tested, so that a good "name" ends the skipping. For a
            // missing name it is set again before ResourceError is called, because nothing after
            // that call can be counted on to run.
            skipping = false;
            if (strgetword(line, 2) == NOTHING) {
                skipping = true;
                ResourceError(l, "NA: This character has no name", nullptr);
            }
            Plot(0);
            if (cur + 1 >= CHtot) return;  // cannot happen: the pre-scan counted every "name"
            start_template(&CHlist[++cur]);
            return;
        }
        // This comes before the keyword test, so the lines of a nameless character neither change
        // the previous template nor report errors of their own.
        if (skipping) return;
        if (!k) {
            // With skip_unk set, an unknown word is passed over silently, even ahead of the first
            // "name".
            if (skip_unk) return;
            ResourceError(l, "Unknown keyword:", word);
        }
        // Guards the index below: with cur still -1 there is no template to fill.
        if (cur < 0) ResourceError(l, "NA: The character's name must come first", nullptr);
        OBJECT* o = &CHlist[cur];
        FUNCS* f = o->funcs;
        const char* second = strgetword(line, 2);
        switch (k->kind) {
        case K_NAME:
            break;
        case K_STAT: {
            // The error text comes from the table row, so each number keyword has its own wording.
            if (!strisnumber(second)) ResourceError(l, k->message, nullptr);
            // For "max_hp 50" arg is 1 and field is hp, so maxstats->hp becomes 50; "hp 50" writes
            // stats->hp. The word alone does not tell the side: "speed" has no "max_" but goes
            // into maxstats.
            STATS* s = k->arg ? o->maxstats : o->stats;
            s->*(k->field) = (int32_t)strgetnumber(second);
            break;
        }
        case K_PROXIMITY:
            // Takes no number from the line. It writes the same field as "radius", so the later of
            // the two lines wins.
            o->stats->radius = EggDistance;
            break;
        case K_SEQ: {
            // The sequence is looked up by name now and its number stored, so the sequences must
            // be known before this section is parsed. A negative result means not found.
            int seq = getnum4sequence(second);
            if (seq < 0) ResourceError(l, "Could not find sequence:", second);
            o->dir[k->arg] = (int16_t)seq;
            break;
        }
        case K_DESC:
            if (second[0] != '"') ResourceError(l, "Invalid string", second);
            // The whole line is passed, not the second word, since the text is found by its outer
            // quotes.
            res_replace(k->arg ? &o->shortdesc : &o->desc, quoted_text(line));
            break;
        case K_LABEL: {
            char* text;
            // Labels may be written with or without quotes. Without them the rest of the line is
            // taken, so that a label of several words stays whole.
            if (second[0] == '"') {
                text = quoted_text(line);
            } else {
                const char* rest = strrest(line);
                text = copy_text(rest, strlen(rest));
            }
            res_replace(k->arg == 0 ? &o->labels->rank : k->arg == 1 ? &o->labels->race : &o->labels->party, text);
            break;
        }
        case K_FUNC: {
            // arg is the offset in bytes that the FUNC rows took with offsetof, hence the cast to
            // char* before adding it.
            char* slot = reinterpret_cast<char*>(f) + k->arg;
            // The resurrect slot names a template, the others a script function.
            fill_slot(slot, 32, second, l,
                      k->arg == (long)offsetof(FUNCS, resurrect) ? "This name exceeds 31 letters"
                                                                   : "This function name exceeds 31 letters");
            // Of the function keywords, "IfTriggered" alone has bits set to 1, so naming its
            // function also marks the object as a trigger.
            if (k->bits) o->flags |= IS_TRIGGER;
            break;
        }
        case K_NORESURRECT:
            // Replaces the character's own name, put there by start_template. A "resurrect" line
            // further down would overwrite the "-" again, as the last one counts.
            strcpy(f->resurrect, "-");
            break;
        case K_CONVERSATION:
            fill_slot(f->talk, sizeof f->talk, second, l, "This conversation name exceeds 127 letters");
            f->tcache = 1;
            break;
        case K_BEHAVE: {
            // Here a repeated line is an error, unlike most keywords, where the later value
            // replaces the earlier.
            if (o->activity != -1) ResourceError(l, "Multiple initial behaviours not supported", nullptr);
            int n = getnum4PE(second);
            if (n < 0) ResourceError(l, "Cannot find script function", second);
            o->activity = n;
            break;
        }
        case K_LIGHT:
            o->light = (int32_t)strgetnumber(second);
            break;
        case K_QUANTITY:
            o->flags |= IS_QUANTITY;
            // The number is optional: "quantity 25" stores 25, and a word that is not a number
            // gives 1.
            o->stats->quantity = strisnumber(second) ? (int32_t)strgetnumber(second) : 1;
            break;
        case K_CONTAINS:
            // Tested before the count is used as an index, so the ninth item is refused. The count
            // goes up after the name has been stored, so a name that is too long leaves no gap in
            // the list.
            if (f->contents_count >= 8) ResourceError(l, "This character has more than 8 initial items", second);
            fill_slot(f->contents[f->contents_count], 32, second, l, "This name exceeds 31 letters");
            f->contents_count++;
            break;
        case K_SOLIDAREA:
            set_area(o, line, l, true);
            break;
        case K_ACTIVEAREA:
            set_area(o, line, l, false);
            break;
        case K_IGNORE:
            break;
        case K_DECORATIVE:
            o->user->decor_state = 1;
            break;
        case K_FLAGS:
            // Flags add up over the lines, and one word may set several: "tabletop" also makes the
            // object solid. No keyword in the table clears a bit of flags.
            o->flags |= k->bits;
            break;
        case K_NPCSET:
            o->stats->npcflags |= (int32_t)k->bits;
            break;
        case K_NPCCLEAR:
            // "male" has no bit of its own; it removes IS_FEMALE, so between "male" and "female"
            // the later line decides.
            o->stats->npcflags &= ~(int32_t)k->bits;
            break;
        case K_MOVED:
            ResourceError(l, k->message, word);
        }
    };
    // Each line runs in its own res_record call, so when errors are being collected a wrong line
    // does not stop the ones after it.
    for (int l = first; l <= last; l++) res_record([&] { read_line(l); });
    ilog_printf("\n");
}
