// The character templates, the script run-time registers and the record's own name pointers.
#include "resources/object_record.h"

OBJECT* CHlist = nullptr;
int CHtot = 0;

OBJECT* current_object = nullptr;
OBJECT* victim = nullptr;
OBJECT* person = nullptr;
OBJECT* player = nullptr;

void OB_Funcs(OBJECT* obj) {
    if (!obj || !obj->funcs) return;
    FUNCS* f = obj->funcs;
    f->puse = f->use;
    f->ptalk = f->talk;
    f->pkill = f->kill;
    f->plook = f->look;
    f->pstand = f->stand;
    f->phurt = f->hurt;
    f->pinit = f->init;
    f->presurrect = f->resurrect;
    f->pwield = f->wield;
    f->pattack = f->attack;
    f->puser1 = f->user1;
    f->puser2 = f->user2;
    f->phorror = f->horror;
}
