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
    char** pointers[] = {&f->puse,  &f->ptalk,  &f->pkill,   &f->plook,  &f->pstand, &f->phurt, &f->pinit,
                         &f->presurrect, &f->pwield, &f->pattack, &f->puser1, &f->puser2, &f->phorror};
    char* slots[] = {f->use, f->talk, f->kill, f->look, f->stand, f->hurt, f->init,
                     f->resurrect, f->wield, f->attack, f->user1, f->user2, f->horror};
    // Only what is not aimed yet is written: a record that is read-only is aimed already.
    for (size_t i = 0; i < sizeof slots / sizeof slots[0]; i++)
        if (*pointers[i] != slots[i]) *pointers[i] = slots[i];
}
