// The changes of the property screens (edit/ops.h): schedule entries, statistics, behaviour
// functions, user strings and the conversation file. Each makes a decoration an ordinary object
// first (a compact decoration's records are its template's) and records the object before it
// writes. A record the object may share with others (edit: statistics, function names) is taken to
// write through its ..._ToWrite function, which gives the object its own copy first: a pointer read
// from the object before that would be the shared, read-only one.
#include "edit/ops.h"

#include <cstddef>
#include <cstring>

#include "edit/edit.h"
#include "compiler/compiler.h"
#include "resources/resources.h"
#include "world/object.h"
#include "world/world.h"

namespace {

// Copies src into a name slot of n bytes, cut to fit.
void set_slot(char* slot, size_t n, const char* src) {
    size_t len = src ? strnlen(src, n - 1) : 0;
    memmove(slot, src ? src : "", len);
    slot[len] = 0;
}

// Entry n of obj's own timetable, about to be changed; null when there is none.
SCHEDULE* entry_to_write(OBJECT* obj, int n) {
    if (!obj || n < 0 || n >= SCHEDULE_ENTRIES) return nullptr;
    OB_Own(obj);
    SCHEDULE* table = OB_ScheduleToWrite(obj);
    if (!table) return nullptr;
    OB_ChangingRecord(obj);   // the timetable is the object's own now; nothing else is written
    return &table[n];
}

// obj's FUNCS about to be changed, or null.
FUNCS* funcs_to_write(OBJECT* obj) {
    if (!obj || !obj->funcs) return nullptr;
    OB_Own(obj);
    if (!obj->funcs) return nullptr;
    return OB_FuncsToWrite(obj);
}

}  // namespace

void OB_ScheduleFree(OBJECT* obj, int n) {
    if (SCHEDULE* e = entry_to_write(obj, n)) e->hour = SCHEDULE_FREE;
    DOC_Notify();
}

void OB_ScheduleBlank(OBJECT* obj, int n) {
    if (SCHEDULE* e = entry_to_write(obj, n)) {
        set_slot(e->vrm, sizeof e->vrm, "-");
        e->target = nullptr;
    }
    DOC_Notify();
}

void OB_ScheduleTime(OBJECT* obj, int n, int hour, int minute) {
    if (SCHEDULE* e = entry_to_write(obj, n)) {
        e->hour = (unsigned char)hour;
        e->minute = (unsigned char)minute;
    }
    DOC_Notify();
}

void OB_ScheduleCall(OBJECT* obj, int n, int function) {
    if (SCHEDULE* e = entry_to_write(obj, n)) {
        e->call = function;
        set_slot(e->vrm, sizeof e->vrm, function >= 0 && function < PEtot ? PElist[function].name : "");
    }
    DOC_Notify();
}

void OB_ScheduleTarget(OBJECT* obj, int n, OBJECT* target) {
    if (SCHEDULE* e = entry_to_write(obj, n)) e->target = target;
    DOC_Notify();
}

void OB_SetStat(OBJECT* obj, int max, int field, int32_t value) {
    if (!obj || field < 0 || field + (int)sizeof(int32_t) > (int)sizeof(STATS)) return;
    OB_Own(obj);  // a compact decoration's statistics are its template's
    if (max ? ((obj->flags & IS_SYSTEM) || !obj->maxstats) : !obj->stats) return;
    STATS* s = max ? OB_MaxStatsToWrite(obj) : OB_StatsToWrite(obj);
    memcpy((char*)s + field, &value, sizeof value);
    DOC_Notify();
}

void OB_SetActivity(OBJECT* obj, int function) {
    if (!obj || obj->activity == function) return;
    OB_Own(obj);
    OB_ChangingRecord(obj);
    obj->activity = function;
    DOC_Notify();
}

void OB_SetEvent(OBJECT* obj, int name_at, int cache_at, int function, const char* name) {
    FUNCS* f = funcs_to_write(obj);
    if (!f) return;
    int32_t number = function;
    memcpy((char*)f + cache_at, &number, sizeof number);
    set_slot((char*)f + name_at, 32, name);
    DOC_Notify();
}

void OB_SetFuncsText(OBJECT* obj, int at, const char* text) {
    FUNCS* f = funcs_to_write(obj);
    if (!f) return;
    set_slot((char*)f + at, 32, text);
    DOC_Notify();
}

void OB_SetTalk(OBJECT* obj, const char* file) {
    FUNCS* f = funcs_to_write(obj);
    if (!f) return;
    set_slot(f->talk, sizeof f->talk, file);
    f->tcache = strcmp(file, "-") ? 1 : -1;
    DOC_Notify();
}
