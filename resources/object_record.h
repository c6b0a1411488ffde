// The object record: OBJECT with its flags and sub-records, the character templates (the OBJECT
// records that the resource script's characters section fills) and the script run-time registers.
// What is done with objects (allocation, chains, lists, placement) is the world model's
// (world/object.h, world/world.h).
#pragma once

#include <cstdint>
#include <cstddef>

struct SEQUENCE;  // resources/resources.h
struct OBJECT;

// ---------------------------------------------------------------- object flags (`flags`)

constexpr uint32_t IS_ON = 0x1;            // alive; cleared when it dies
constexpr uint32_t CAN_OPEN = 0x2;
constexpr uint32_t IS_OVERLAY = 0x4;
constexpr uint32_t IS_SOLID = 0x8;
constexpr uint32_t IS_FRAGILE = 0x10;
constexpr uint32_t IS_TRIGGER = 0x20;
constexpr uint32_t IS_INVISIBLE = 0x40;
constexpr uint32_t IS_WIELDED = 0x40;
constexpr uint32_t IS_PARTY = 0x80;
constexpr uint32_t IS_FIXED = 0x100;
constexpr uint32_t IS_CONTAINER = 0x200;
constexpr uint32_t IS_TRANSLUCENT = 0x400;
constexpr uint32_t IS_LARGE = 0x800;       // more than one square wide or high
constexpr uint32_t IS_SPIKEPROOF = 0x1000;
constexpr uint32_t CAN_WIELD = 0x2000;
constexpr uint32_t DID_STEPUPDATE = 0x4000;
constexpr uint32_t DOES_BLOCKLIGHT = 0x10000;
constexpr uint32_t IS_TABLETOP = 0x20000;
constexpr uint32_t DID_INIT = 0x40000;
constexpr uint32_t DID_UPDATE = 0x80000;
constexpr uint32_t IS_PERSON = 0x100000;
constexpr uint32_t IS_HORRIBLE = 0x200000;
constexpr uint32_t IS_QUANTITY = 0x400000;
constexpr uint32_t IS_BOAT = 0x800000;
constexpr uint32_t IS_WATER = 0x800000;
constexpr uint32_t IS_SHADOW = 0x1000000;
constexpr uint32_t IS_DECOR = 0x2000000;   // a shared decoration: the template itself is on the map
constexpr uint32_t IS_SYSTEM = 0x4000000;

// Flags of `stats->npcflags` (the script language writes them with bit 31 set).
constexpr int32_t IS_FEMALE = 0x1;
constexpr int32_t KNOW_NAME = 0x2;
constexpr int32_t IS_HERO = 0x4;
constexpr int32_t CANT_EAT = 0x8;
constexpr int32_t IS_CRITICAL = 0x10;
constexpr int32_t NOT_CLOSE_DOOR = 0x20;
constexpr int32_t IS_SYMLINK = 0x40;
constexpr int32_t IS_BIOLOGICAL = 0x80;
constexpr int32_t IS_GUARD = 0x100;
constexpr int32_t IS_SPAWNED = 0x200;
constexpr int32_t NOT_OPEN_DOOR = 0x400;
constexpr int32_t IN_BED = 0x800;

// Facing directions (`curdir`, index of `dir`).
enum { NORTH = 0, SOUTH = 1, WEST = 2, EAST = 3 };
enum { CHAR_U = 0, CHAR_D = 1, CHAR_L = 2, CHAR_R = 3 };

// ---------------------------------------------------------------- sub-records

struct STATS {              // 17 ints
    int32_t hp, dex, str, intel, weight, quantity, armour, tick;
    int32_t npcflags;       // the second flag set (IS_FEMALE ...)
    int32_t damage, radius;
    OBJECT* owner;
    int32_t karma, bulk, range;
    int32_t speed;          // the object's speed lives in maxstats->speed
    int32_t level;
};

// Function names of an object, stored inline; each p<slot> points at the slot's own text (reset by
// OB_Funcs whenever the record is allocated or copied as a block). Caches hold the function number
// once bound (-1 unbound); tcache is 1 when a conversation name is given.
struct FUNCS {
    char use[32];      int32_t ucache;  char* puse;
    char talk[128];    int32_t tcache;  char* ptalk;
    char kill[32];     int32_t kcache;  char* pkill;
    char look[32];     int32_t lcache;  char* plook;
    char stand[32];    int32_t scache;  char* pstand;
    char hurt[32];     int32_t hcache;  char* phurt;
    char init[32];     int32_t icache;  char* pinit;
    char contents[8][32];               // template names of the initial contents
    int32_t contents_count;
    char resurrect[32];                 char* presurrect;  // "-" for none
    char wield[32];    int32_t wcache;  char* pwield;
    char attack[32];   int32_t acache;  char* pattack;
    char user1[32];                     char* puser1;
    char user2[32];                     char* puser2;
    char horror[32];   int32_t horcache; char* phorror;
};

// A node of the two reference lists at the end of USEDATA.
struct USERLIST {
    char* text;
    OBJECT* obj;
    USERLIST* next;
};

// Per-object user data (zeroed on allocation).
struct USEDATA {
    int32_t user[20];        // user0 .. user19
    int32_t poison, unconscious;
    int32_t potion[10];      // potion0 .. potion9
    int32_t dx, dy;
    int32_t vigilante;
    int32_t decor_state;     // 0 ordinary, 1 decoration (may be compact), 2 compact decoration
    int32_t counter;         // also "timeout"
    int32_t experience, magic;
    int32_t spare1;
    int32_t oldhp;
    int32_t spare2;
    OBJECT* pathgoal;
    int32_t actlist[8];      // sub-task stack: activity numbers (empty when actlist[0] <= 0)
    OBJECT* acttarget[8];    // and their targets
    int32_t engine[3];       // further space of the run-time engine
    USERLIST* list1;         // the two reference lists
    USERLIST* list2;
};

// One entry of the daily timetable (24 per object); hour 255 marks a free entry.
struct SCHEDULE {
    unsigned char flag;      // stored and copied only
    unsigned char hour;
    unsigned char minute;
    char vrm[33];            // the activity's name
    int32_t call;            // the activity's function number
    OBJECT* target;
};
constexpr int SCHEDULE_ENTRIES = 24;
constexpr unsigned char SCHEDULE_FREE = 255;

struct LABELS {
    char* rank;
    char* race;
    char* party;
    char* location;          // null, or an entry of LocList (world/world.h)
};

struct WIELD {
    OBJECT* head; OBJECT* neck; OBJECT* body; OBJECT* legs; OBJECT* feet; OBJECT* arms;
    OBJECT* l_hand; OBJECT* r_hand; OBJECT* l_finger; OBJECT* r_finger;
    OBJECT* spare1; OBJECT* spare2; OBJECT* spare3; OBJECT* spare4;
};
constexpr int WIELD_SLOTS = 14;

// A rectangle in squares relative to the object's square.
struct OBJAREA {
    unsigned char x, y, w, h;
};

struct OBJLIST;

// ---------------------------------------------------------------- the object record

struct OBJECT {
    // (The fields that walks over many objects read - the chains, the reference check, taking an
    // object out and freeing it - come first, so that they share the record's first cache lines.)
    char* name;              // the template's name, never owned
    uint32_t flags;
    int32_t x, y;            // map square (for contents: the outermost container's square)
    uint32_t flags2;         // second flag word: copied with flags, no other use here
    OBJECT* next;            // next object in whatever chain holds this one
    OBJECT* parent;          // the container holding this object, or null
    OBJECT* pocket;          // first object of the contents
    OBJECT* target;
    OBJECT* enemy;
    STATS* stats;
    SCHEDULE* schedule;      // 24 entries, or null
    USEDATA* user;
    char* personalname;      // 32 bytes
    STATS* maxstats;
    FUNCS* funcs;
    WIELD* wield;
    LABELS* labels;

    // Bookkeeping of the world model (not visible to scripts, never saved): this object's node in
    // MasterList [0] and ActiveList [1], and how many nodes of each list hold it. Never copy a
    // listed object's record as a whole (these would then lie).
    OBJLIST* listnode[2];
    int32_t listcount[2];
    uint32_t window_gen;     // the window grids' rebuild that last wrote this object into them
    uint32_t window_listed;  // the round of the window's square summaries that listed it, if any
    // Where the chain functions last put it: the chain's head, the object before it there (null
    // when first), and the chains' generation then. Trusted only while they still hold.
    OBJECT** chainhead;
    OBJECT* chainprev;
    uint32_t chaingen;

    int32_t w, h;            // pixel size of the first frame of the current sequence
    int32_t mw, mh;          // size in squares (at least 1)
    int32_t z;
    SEQUENCE* form;          // the sequence currently shown
    int32_t sptr;            // current frame
    int32_t animword;        // animation word of the run-time engine
    int32_t sdir;            // animation step direction
    int32_t curdir;          // NORTH, SOUTH, WEST, EAST
    int16_t dir[4];          // sequence numbers (SQlist) per facing
    char* desc;
    char* shortdesc;
    int32_t tag;             // 0 = none
    int32_t activity;        // function number of the current behaviour, -1 none
    OBJAREA solid_h, solid_v, active_h, active_v;  // H: facing west/east, V: north/south
    int32_t hotx, hoty;      // the current sequence's offsets
    int32_t save_id;         // number in the object file; -1 for a shared decoration
    int32_t reserved;
    int32_t light;
};

// Re-aims the twelve name pointers of the object's funcs at their own slots (after the record was
// allocated or copied as a block).
void OB_Funcs(OBJECT* obj);

// ---------------------------------------------------------------- character templates

extern OBJECT* CHlist;   // CHtot templates plus one spare zeroed record (filled by the resources)
extern int CHtot;

// ---------------------------------------------------------------- script run-time registers

extern OBJECT* current_object;     // cleared by the world model when their object dies
extern OBJECT* victim;
extern OBJECT* person;
extern OBJECT* player;
