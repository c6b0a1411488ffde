// The member tables of structure accesses: each member's name, kind, access and code (the
// member's byte offset in its record).
#include "compiler/pe_internal.h"

// Lays out, as constant tables, which members a record has and at what offset. A row of kind '>'
// also names the table for the next step: strength within an object's stats goes through stats at
// 68 to statspec, where strength is at 8. The tables link in a ring, as owner in statspec leads
// back to objspec. One name can have several rows of different kind, so the name alone does not
// settle which row applies. A row with a null name ends each table.
#define END_MEMBERS {nullptr, 0, nullptr, 0, nullptr}

// dex and dexterity, str and strength, intel and intelligence are two names for one field, so both
// rows must keep the same offset. Rows need not follow offset order: armour at 24 comes after
// damage at 36.
static const MEMBER statspec_entries[] = {
    {"hp", 'i', "RW", 0, nullptr},
    {"dex", 'i', "RW", 4, nullptr},
    {"dexterity", 'i', "RW", 4, nullptr},
    {"str", 'i', "RW", 8, nullptr},
    {"strength", 'i', "RW", 8, nullptr},
    {"intel", 'i', "RW", 12, nullptr},
    {"intelligence", 'i', "RW", 12, nullptr},
    {"weight", 'i', "RW", 16, nullptr},
    {"quantity", 'i', "RW", 20, nullptr},
    {"npcflags", 'i', "R", 32, nullptr},
    {"damage", 'i', "RW", 36, nullptr},
    {"armour", 'i', "RW", 24, nullptr},
    {"radius", 'i', "RW", 40, nullptr},
    {"owner", 'o', "RW", 44, nullptr},
    {"owner", '>', "", 44, &objspec},
    {"karma", 'i', "RW", 48, nullptr},
    {"bulk", 'i', "RW", 52, nullptr},
    {"range", 'i', "RW", 56, nullptr},
    {"level", 'i', "RW", 64, nullptr},
    END_MEMBERS,
};
// The 0 is shared with the four other tables that are not in pe_datatypes; the three listed there
// have a letter instead.
const MEMBERTABLE statspec = {"stats", 0, statspec_entries};

// Each int row lies 4 bytes below a string: ucache at 32 and use at 36, tcache at 168 and talk at
// 172. resurrect, user1 and user2 have no such int. The names user1 and user2 also occur in
// userspec with another kind and offset, so the table decides what they mean.
static const MEMBER funcspec_entries[] = {
    {"use", 's', "R", 36, nullptr},        {"ucache", 'i', "RW", 32, nullptr},
    {"talk", 's', "R", 172, nullptr},      {"tcache", 'i', "RW", 168, nullptr},
    {"kill", 's', "R", 212, nullptr},      {"kcache", 'i', "RW", 208, nullptr},
    {"look", 's', "R", 252, nullptr},      {"lcache", 'i', "RW", 248, nullptr},
    {"stand", 's', "R", 292, nullptr},     {"scache", 'i', "RW", 288, nullptr},
    {"hurt", 's', "R", 332, nullptr},      {"hcache", 'i', "RW", 328, nullptr},
    {"init", 's', "R", 372, nullptr},      {"icache", 'i', "RW", 368, nullptr},
    {"wield", 's', "R", 708, nullptr},     {"wcache", 'i', "RW", 704, nullptr},
    {"resurrect", 's', "R", 668, nullptr}, {"attack", 's', "R", 748, nullptr},
    {"acache", 'i', "RW", 744, nullptr},   {"user1", 's', "R", 784, nullptr},
    {"user2", 's', "R", 820, nullptr},     END_MEMBERS,
};
const MEMBERTABLE funcspec = {"funcs", 0, funcspec_entries};

// userN is at 4 * N and potionN at 88 + 4 * N, so user7 is at 28 and potion3 at 100. counter and
// timeout share offset 144, so writing one changes the other. pathgoal has three rows at 168: two
// value kinds and a step into objspec.
static const MEMBER userspec_entries[] = {
    {"user0", 'i', "RW", 0, nullptr},    {"user1", 'i', "RW", 4, nullptr},
    {"user2", 'i', "RW", 8, nullptr},    {"user3", 'i', "RW", 12, nullptr},
    {"user4", 'i', "RW", 16, nullptr},   {"user5", 'i', "RW", 20, nullptr},
    {"user6", 'i', "RW", 24, nullptr},   {"user7", 'i', "RW", 28, nullptr},
    {"user8", 'i', "RW", 32, nullptr},   {"user9", 'i', "RW", 36, nullptr},
    {"user10", 'i', "RW", 40, nullptr},  {"user11", 'i', "RW", 44, nullptr},
    {"user12", 'i', "RW", 48, nullptr},  {"user13", 'i', "RW", 52, nullptr},
    {"user14", 'i', "RW", 56, nullptr},  {"user15", 'i', "RW", 60, nullptr},
    {"user16", 'i', "RW", 64, nullptr},  {"user17", 'i', "RW", 68, nullptr},
    {"user18", 'i', "RW", 72, nullptr},  {"user19", 'i', "RW", 76, nullptr},
    {"poison", 'i', "RW", 80, nullptr},  {"unconscious", 'i', "RW", 84, nullptr},
    {"potion0", 'i', "RW", 88, nullptr}, {"potion1", 'i', "RW", 92, nullptr},
    {"potion2", 'i', "RW", 96, nullptr}, {"potion3", 'i', "RW", 100, nullptr},
    {"potion4", 'i', "RW", 104, nullptr}, {"potion5", 'i', "RW", 108, nullptr},
    {"potion6", 'i', "RW", 112, nullptr}, {"potion7", 'i', "RW", 116, nullptr},
    {"potion8", 'i', "RW", 120, nullptr}, {"potion9", 'i', "RW", 124, nullptr},
    {"dx", 'i', "RW", 128, nullptr},     {"dy", 'i', "RW", 132, nullptr},
    {"vigilante", 'i', "RW", 136, nullptr}, {"counter", 'i', "RW", 144, nullptr},
    {"experience", 'i', "RW", 148, nullptr}, {"magic", 'i', "RW", 152, nullptr},
    {"oldhp", 'i', "RW", 160, nullptr},  {"pathgoal", 'o', "RW", 168, nullptr},
    {"pathgoal", 'i', "RW", 168, nullptr}, {"pathgoal", '>', "", 168, &objspec},
    {"timeout", 'i', "RW", 144, nullptr}, END_MEMBERS,
};
const MEMBERTABLE userspec = {"usedata", 0, userspec_entries};

// Each slot has two rows at one offset: 'o' for the slot's own value, '>' for going on to the
// members of the object in it. Slots are 4 bytes apart, from head at 0 to spare4 at 52; moving one
// means changing both its rows.
static const MEMBER wieldspec_entries[] = {
    {"head", 'o', "RW", 0, nullptr},      {"head", '>', "R", 0, &objspec},
    {"neck", 'o', "RW", 4, nullptr},      {"neck", '>', "R", 4, &objspec},
    {"body", 'o', "RW", 8, nullptr},      {"body", '>', "R", 8, &objspec},
    {"legs", 'o', "RW", 12, nullptr},     {"legs", '>', "R", 12, &objspec},
    {"feet", 'o', "RW", 16, nullptr},     {"feet", '>', "R", 16, &objspec},
    {"arms", 'o', "RW", 20, nullptr},     {"arms", '>', "R", 20, &objspec},
    {"l_hand", 'o', "RW", 24, nullptr},   {"l_hand", '>', "R", 24, &objspec},
    {"r_hand", 'o', "RW", 28, nullptr},   {"r_hand", '>', "R", 28, &objspec},
    {"l_finger", 'o', "RW", 32, nullptr}, {"l_finger", '>', "R", 32, &objspec},
    {"r_finger", 'o', "RW", 36, nullptr}, {"r_finger", '>', "R", 36, &objspec},
    {"spare1", 'o', "RW", 40, nullptr},   {"spare1", '>', "R", 40, &objspec},
    {"spare2", 'o', "RW", 44, nullptr},   {"spare2", '>', "R", 44, &objspec},
    {"spare3", 'o', "RW", 48, nullptr},   {"spare3", '>', "R", 48, &objspec},
    {"spare4", 'o', "RW", 52, nullptr},   {"spare4", '>', "R", 52, &objspec},
    END_MEMBERS,
};
const MEMBERTABLE wieldspec = {"wield", 0, wieldspec_entries};

// Reached through the '>' row of an object's label at 148.
static const MEMBER labelspec_entries[] = {
    {"rank", 's', "R", 0, nullptr},
    {"race", 's', "R", 4, nullptr},
    {"party", 's', "R", 8, nullptr},
    {"location", 's', "R", 12, nullptr},
    END_MEMBERS,
};
const MEMBERTABLE labelspec = {"labels", 0, labelspec_entries};

// The object record's members; the array-element table lacks target and activity and has hotx
// and hoty.
#define OBJECT_HEAD                                  \
    {"name", 's', "R", 0, nullptr},                  \
    {"flags", 'i', "R", 4, nullptr},                 \
    {"w", 'i', "R", 12, nullptr},                    \
    {"h", 'i', "R", 16, nullptr},                    \
    {"mw", 'i', "R", 20, nullptr},                   \
    {"mh", 'i', "R", 24, nullptr},                   \
    {"x", 'i', "R", 28, nullptr},                    \
    {"y", 'i', "R", 32, nullptr},                    \
    {"z", 'i', "R", 36, nullptr},                    \
    {"personalname", 's', "R", 40, nullptr},         \
    {"schedule", ' ', "", 44, nullptr},              \
    {"form", ' ', "", 48, nullptr},                  \
    {"sptr", 'i', "RW", 52, nullptr},                \
    {"sdir", 'i', "R", 60, nullptr},                 \
    {"maxstats", '>', "", 64, &statspec},            \
    {"stats", '>', "", 68, &statspec},               \
    {"funcs", '>', "", 72, &funcspec},               \
    {"curdir", 'i', "RW", 76, nullptr},              \
    {"desc", 's', "R", 88, nullptr},                 \
    {"shortdesc", 's', "R", 92, nullptr}

// Brings its own END_MEMBERS, so it must come last in a table, while OBJECT_HEAD needs a comma and
// further rows after it. wield and label have no 'o' row; their '>' rows lead to wieldspec and
// labelspec, not to another object. An edit here changes both object tables.
#define OBJECT_TAIL                                  \
    {"light", 'i', "RW", 144, nullptr},              \
    {"enemy", 'o', "RW", 152, nullptr},              \
    {"enemy", 'i', "RW", 152, nullptr},              \
    {"enemy", '>', "R", 152, &objspec},              \
    {"wield", 'i', "RW", 156, nullptr},              \
    {"wield", '>', "R", 156, &wieldspec},            \
    {"pocket", 'o', "RW", 160, nullptr},             \
    {"pocket", 'i', "RW", 160, nullptr},             \
    {"pocket", '>', "R", 160, &objspec},             \
    {"parent", 'o', "RW", 168, nullptr},             \
    {"parent", 'i', "RW", 168, nullptr},             \
    {"parent", '>', "R", 168, &objspec},             \
    {"next", 'o', "RW", 164, nullptr},               \
    {"next", 'i', "RW", 164, nullptr},               \
    {"next", '>', "R", 164, &objspec},               \
    {"label", 'i', "RW", 148, nullptr},              \
    {"label", '>', "R", 148, &labelspec},            \
    END_MEMBERS

// The tag and user rows are written out again in objarrayhack_entries, so a change of their
// offsets has to be made in both places.
static const MEMBER objspec_entries[] = {
    OBJECT_HEAD,
    {"target", 'o', "RW", 96, nullptr},
    {"target", 'i', "RW", 96, nullptr},
    {"target", '>', "R", 96, &objspec},
    {"tag", 'i', "RW", 100, nullptr},
    {"activity", 'i', "RW", 104, nullptr},
    {"user", 'i', "RW", 108, nullptr},
    {"user", '>', "R", 108, &userspec},
    OBJECT_TAIL,
};
const MEMBERTABLE objspec = {"object", 'o', objspec_entries};

static const MEMBER objarrayhack_entries[] = {
    OBJECT_HEAD,
    {"tag", 'i', "RW", 100, nullptr},
    {"user", 'i', "RW", 108, nullptr},
    {"user", '>', "R", 108, &userspec},
    {"hotx", 'i', "R", 128, nullptr},
    {"hoty", 'i', "R", 132, nullptr},
    OBJECT_TAIL,
};
// Shares the name "object" with objspec; the letter 'c' instead of 'o' tells the two apart.
const MEMBERTABLE objarrayhack = {"object", 'c', objarrayhack_entries};

// Offsets differ from the object record even where names match: sptr is at 48 and read-only here,
// but at 52 and writable in an object.
static const MEMBER tilespec_entries[] = {
    {"name", 's', "R", 0, nullptr},   {"flags", 'i', "R", 4, nullptr},
    {"form", ' ', "", 12, nullptr},   {"seqname", ' ', "", 16, nullptr},
    {"sptr", 'i', "R", 48, nullptr},  {"sdir", 'i', "R", 56, nullptr},
    {"tick", 'i', "R", 60, nullptr},  {"sdx", 'i', "R", 64, nullptr},
    {"sdy", 'i', "R", 68, nullptr},   {"sx", 'i', "R", 72, nullptr},
    {"sy", 'i', "R", 76, nullptr},    {"desc", 's', "R", 84, nullptr},
    END_MEMBERS,
};
const MEMBERTABLE tilespec = {"tile", 't', tilespec_entries};

// objspec stands before objarrayhack, so a search by name from the front meets the plain object
// table first. A further table needs the array size raised as well.
const MEMBERTABLE* pe_datatypes[3] = {&objspec, &tilespec, &objarrayhack};
// No table is selected at the start, so this must be set before it is dereferenced.
const MEMBERTABLE* pe_structure = nullptr;
