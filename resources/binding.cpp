// Binding of script functions: the system functions the engine calls by role, and the behaviour
// names of character templates and placed objects turned into function numbers.
#include <cstddef>
#include <cstring>

#include "compiler/compiler.h"
#include "resources/object_record.h"
#include "resources/resources.h"
#include "resources/sections.h"
#include "support/support.h"

// -1 stands for "not bound" in these eight numbers. Init_PE overwrites it as functions are
// registered, and Init_Funcs tests for it to find the roles nobody filled.
int Sysfunc_status = -1;
int Sysfunc_erase = -1;
int Sysfunc_splash = -1;
int Sysfunc_scheduler = -1;
int Sysfunc_updatelife = -1;
int Sysfunc_trackstop = -1;
int Sysfunc_wakeup = -1;
int Sysfunc_follower = -1;

namespace {

// Holds the address of the global to set, so that one loop in Init_PE can serve the eight roles.
struct SYSFUNC {
    const char* name;
    int* number;
};

const SYSFUNC kSysfuncs[] = {
    {"status", &Sysfunc_status},       {"erase", &Sysfunc_erase},
    {"splash", &Sysfunc_splash},       {"scheduler", &Sysfunc_scheduler},
    {"update_life", &Sysfunc_updatelife}, {"trackstop", &Sysfunc_trackstop},
    {"wakeup", &Sysfunc_wakeup},       {"follower", &Sysfunc_follower},
};

// The bound slots of FUNCS, in the order in which they are bound.
struct SLOT {
    // Byte offsets from the start of FUNCS let InitFuncsFor handle the name and cache of each slot
    // in one loop instead of nine copies of it.
    size_t name;   // offset of the name text
    size_t cache;  // offset of its cache
    const char* message;
};

// A slot listed here gets its cache filled by InitFuncsFor. The resurrect and talk slots are
// absent because they name a template and a conversation, not a script function.
const SLOT kSlots[] = {
    {offsetof(FUNCS, use), offsetof(FUNCS, ucache), "use: Did not find function '%s'.  Ignoring\n"},
    {offsetof(FUNCS, stand), offsetof(FUNCS, scache), "stand: Did not find function '%s'.  Ignoring\n"},
    {offsetof(FUNCS, look), offsetof(FUNCS, lcache), "look: Did not find function '%s'.  Ignoring\n"},
    {offsetof(FUNCS, kill), offsetof(FUNCS, kcache), "kill: Did not find function '%s'.  Ignoring\n"},
    {offsetof(FUNCS, hurt), offsetof(FUNCS, hcache), "hurt: Did not find function '%s'.  Ignoring\n"},
    {offsetof(FUNCS, wield), offsetof(FUNCS, wcache), "wield: Did not find function '%s'.  Ignoring\n"},
    {offsetof(FUNCS, init), offsetof(FUNCS, icache), "init: Did not find function '%s'.  Ignoring\n"},
    {offsetof(FUNCS, attack), offsetof(FUNCS, acache), "attack: Did not find function '%s'.  Ignoring\n"},
    {offsetof(FUNCS, horror), offsetof(FUNCS, horcache), "horror: Did not find function '%s'.  Ignoring\n"},
};

}  // namespace

// Out of range numbers and nameless entries are ignored. Names compare without case, and if two
// functions share a role name the one passed in last wins.
void Init_PE(int number) {
    if (number < 0 || number >= PEtot || !PElist[number].name) return;
    for (const SYSFUNC& s : kSysfuncs)
        if (!istricmp(PElist[number].name, s.name)) *s.number = number;
}

// Needs Init_PE to have run for the system functions first, or the roles still read -1. Four roles
// are required and panic when missing, the other four are merely logged. The templates are bound
// afterwards, which gives instances a resolved cache to fall back on.
void Init_Funcs() {
    if (Sysfunc_trackstop == -1) vash_panic("Could not find system function 'trackstop' in the VRM list!", nullptr);
    if (Sysfunc_updatelife == -1) vash_panic("Could not find system function 'update_life'!", nullptr);
    if (Sysfunc_erase == -1) vash_panic("Could not find system function 'erase'!", nullptr);
    if (Sysfunc_wakeup == -1) vash_panic("Could not find system function 'wakeup'!", nullptr);
    if (Sysfunc_scheduler == -1) ilog_quiet("Did not find system function 'scheduler', continuing anyway\n");
    if (Sysfunc_status == -1) ilog_quiet("Did not find system function 'status', continuing anyway\n");
    if (Sysfunc_follower == -1) ilog_quiet("Did not find system function 'follower', continuing anyway\n");
    if (Sysfunc_splash == -1) ilog_quiet("Did not find system function 'splash', continuing anyway\n");
    for (int i = 0; i < CHtot; i++) InitFuncsFor(&CHlist[i], 0);
}

// Turns the names in the object's slots into function numbers. A template keeps a name that isn't
// found, with cache -1; an instance takes over name and number from the template it is named
// after.
void InitFuncsFor(OBJECT* object, int is_instance) {
    if (!object || !object->funcs) return;  // a system object keeps no function names
    char* base = reinterpret_cast<char*>(object->funcs);
    const OBJECT* tpl = nullptr;
    // The template is searched for at the first failed slot and remembered, so several bad names
    // cost one lookup and one "no template" message.
    bool tpl_looked_up = false;
    for (const SLOT& s : kSlots) {
        char* name = base + s.name;
        int32_t* cache = reinterpret_cast<int32_t*>(base + s.cache);
        bool stand = s.name == offsetof(FUNCS, stand);
        // An empty stand slot means nothing to trigger, so the flag is dropped and the cache left
        // alone. Any other empty slot gets -1, so no stale number survives.
        if (!name[0]) {
            if (stand)
                object->flags &= ~IS_TRIGGER;
            else
                *cache = -1;
            continue;
        }
        *cache = getnum4PE(name);
        if (*cache != -1) continue;
        Bug(s.message, name);
        if (is_instance) {
            if (!tpl_looked_up) {
                int t = getnum4char(object->name);
                tpl = t >= 0 ? &CHlist[t] : nullptr;
                tpl_looked_up = true;
                if (!tpl) Bug("InitFuncsFor: no template '%s' to restore functions from\n", object->name ? object->name : "(null)");
            }
            // Without a template the name stays, unbound.
            if (tpl && tpl->funcs && tpl != object) {
                // The template's slot was bound earlier, so its number is copied without a new
                // search. It may itself be -1.
                const char* tbase = reinterpret_cast<const char*>(tpl->funcs);
                memcpy(name, tbase + s.name, 32);
                *cache = *reinterpret_cast<const int32_t*>(tbase + s.cache);
            }
        } else if (stand) {
            // A trigger whose function doesn't exist must not stay marked as one.
            object->flags &= ~IS_TRIGGER;
        }
    }
}
