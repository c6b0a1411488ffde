// Objects: their life cycle, object chains, the global object lists and the member codes. The
// record itself and the character templates are resources/object_record.h.
//
// Every placed object and every character template is an OBJECT. A live object is made by
// OB_Alloc (zeroed, with private sub-records, on the anchor chain of the current map and in
// MasterList) and filled from its template by OB_Init. Objects are chained through their own `next`
// (a square's chain, a container's pocket, the anchor chain); `parent` is set exactly when the chain
// is a pocket. Independently every live object is in MasterList once, and in ActiveList at most
// once when it has behaviour.
//
// Chains must only be changed through the LL_ functions: the chains keep a tail cache (the anchor
// chain's entry of its own, the others by head address) that those functions maintain, which
// makes appends and removals at the end constant-time. MasterList and ActiveList nodes are doubly linked and each object remembers
// its node in both lists, so ML_Del and ML_InList on these two lists are constant-time too.
//
// Member codes. The script compiler identifies members by their byte offset in the 32-bit record
// (the tables objspec, statspec, funcspec, userspec, wieldspec, labelspec). This C++ record keeps
// the same member order but has wider pointers, so the codes are not offsets here:
// OB_MemberOffset(record, code) gives the offset in the C++ record of the member with that code.
#pragma once

#include "resources/object_record.h"

// ---------------------------------------------------------------- member codes

enum MEMBER_RECORD { MR_OBJECT, MR_STATS, MR_FUNCS, MR_USEDATA, MR_WIELD, MR_LABELS };

// Offset in the C++ record `record` of the member whose compiler member code is `code`; -1 when no
// member has that code.
long OB_MemberOffset(MEMBER_RECORD record, int code);

// ---------------------------------------------------------------- global lists

struct OBJLIST {
    OBJECT* ptr;
    OBJLIST* next;
    OBJLIST* prev;
};

// A new node (zeroed) and the end of one: the lists' nodes are made and freed only by these.
OBJLIST* ML_NewNode();
void ML_FreeNode(OBJLIST* node);

extern OBJLIST* MasterList;   // every live object
extern OBJLIST* ActiveList;   // objects with behaviour

// The list cache: 16 entries of list head address and last node.
struct LLCACHE {
    OBJLIST** list;
    OBJLIST* node;
};
constexpr int LLCACHE_ENTRIES = 16;
extern LLCACHE list_cache[LLCACHE_ENTRIES];

int LLcache_register(OBJLIST** list);   // slot number, or -1 (Bug) when all 16 are taken
OBJLIST* LLcache_get(OBJLIST** list);   // cached last node, or null
void LLcache_update(OBJLIST** list, OBJLIST* node);

void ML_Add(OBJLIST** list, OBJECT* obj);     // append (fatal for null); duplicates not checked
void ML_Del(OBJLIST** list, OBJECT* obj);     // remove the first node holding obj, if any
void ML_InsertAfter(OBJLIST** list, OBJECT* prev, OBJECT* obj);  // behind prev's node; first when null
int ML_InList(OBJLIST** list, OBJECT* obj);   // 1 found, 0 not
void AL_Add(OBJLIST** list, OBJECT* obj);     // add when the object has behaviour

// ---------------------------------------------------------------- object chains

void LL_Add(OBJECT** head, OBJECT* obj);      // append (obj->next = null first)
void LL_Add2(OBJECT** head, OBJECT* obj);     // insert before the last object
void LL_Remove(OBJECT** head, OBJECT* obj);   // unlink (fatal when not there); obj->next = null
int LL_Query(OBJECT** head, OBJECT* obj);     // 1 if in the chain
void LL_Kill(OBJECT* obj);                    // free an object that is in no chain
// Forget the chain tail cache. Call it after changing a chain other than through the LL_ functions
// (e.g. emptying the anchor chain by hand).
void chain_cache_reset();

// ---------------------------------------------------------------- object operations

OBJECT* OB_Alloc();
int OB_Init(OBJECT* obj, const char* name);   // 1, or 0 when no template has that name
OBJECT* OB_Copy(OBJECT* obj);                  // a duplicate on the anchor chain, or null
OBJECT* OB_Decor(const char* name);           // the shared object of an IS_DECOR template, or null
OBJECT* OB_Decor_num(int index);
int OB_SetDir(OBJECT* obj, int dir, int force);
void OB_SetSeq(OBJECT* obj, const char* seqname);
void ShrinkDecor(OBJECT* obj);
void ExpandDecor(OBJECT* obj);
void ShrinkSystem(OBJECT* obj);
void FreePockets(OBJECT* obj);
// An object whose timetable was never written shares one read-only timetable of 24 free entries;
// anything that writes an entry takes the timetable through OB_ScheduleToWrite, which gives the
// object its own copy the first time. Null for an object without a timetable (a system object's).
SCHEDULE* OB_ScheduleToWrite(OBJECT* obj);
int OB_SharedSchedule(const OBJECT* obj);   // 1 while the object shares the free timetable

// ---------------------------------------------------------------- shared sub-records
//
// Most objects' statistics, function names, wield slots, user data and labels are just what their
// template gives. Records that are byte for byte alike can be kept once, read-only, for all the
// objects that have them (OB_ShareRecords: the object file's reader does it for every object it
// makes), and an object gets its own copy the moment something of it is to be written: OB_Changing
// gives it its own copy of every record it shares, the ..._ToWrite functions of one record (each
// tells the watcher first, as OB_Changing does). Whatever writes into an object's sub-records
// takes the record to write through one of them, after which the pointer in the object is the
// one to write through: a pointer taken before is the shared record still. A write through a
// shared record stops the program at once. Reading needs nothing. Records that name other objects
// (an owner, wield slots, a path goal or sub-task targets, reference lists) are never shared.
void OB_ShareRecords(OBJECT* obj);
int OB_SharesRecords(const OBJECT* obj);   // 1 while it shares one of those records
int OB_SharedRecord(const void* record);   // 1 for a record kept once for many objects
void OB_Unshare(OBJECT* obj);
STATS* OB_StatsToWrite(OBJECT* obj);        // null when it has none
STATS* OB_MaxStatsToWrite(OBJECT* obj);
FUNCS* OB_FuncsToWrite(OBJECT* obj);
WIELD* OB_WieldToWrite(OBJECT* obj);
USEDATA* OB_UserToWrite(OBJECT* obj);
LABELS* OB_LabelsToWrite(OBJECT* obj);
// Whether two function records hold the same (their name pointers aside).
int OB_SameFuncs(const FUNCS* a, const FUNCS* b);
// Binds the object's function names to the script's functions, as InitFuncsFor(obj, 0) and
// OB_Funcs do, keeping a shared record when the binding leaves it as it is.
void OB_BindFunctions(OBJECT* obj);

// ---------------------------------------------------------------- globals of the object model

extern int NoDeps;                 // when set, a death skips the reference check

// Frees every object of MasterList and ActiveList, the lists, the locations and the map's anchor and
// grids, then forgets them and every cache entry (tests, and fuzz targets between inputs). The
// character templates must still be loaded: compact decorations share their records.
void world_reset_for_tests();
