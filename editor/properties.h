// The property screens of the Objects mode: the contents of a container (pockets), the 24 daily
// schedule entries with a map screen for an entry's target, the numeric statistics, the behaviour
// functions on two pages, and the owner (picked on the map, from a list, or for every object of the
// view at once). Each screen works on the selected object `objsel` (editor/mapview.h), replaces the
// whole GUI (IG_KillAll) and goes back to the Objects mode's main screen through OB_GoFocal.
//
// While a property screen has the GUI, `focus` holds PROPERTY_FOCUS, not the Objects mode's value:
// OB_GoFocal therefore rebuilds the main screen when a property screen ends, and OB_Update (which
// acts only while the Objects mode owns the screen) leaves the property screens alone.
#pragma once

struct OBJECT;

// The `focus` value of every property screen (never a mode's value, never 666).
constexpr int PROPERTY_FOCUS = 26;

// ---------------------------------------------------------------- screen state

extern int editpocket;          // set by the pockets and schedule screens; cleared by OB_GoFocal
extern int offset;              // first visible line of the pocket list (0 or more, kept)
extern OBJECT* pocket_hilite;   // the highlighted pocket object, or null (cleared by OB_GoFocal)
extern int sched_entry;         // the selected schedule entry, -1 for none
extern char screen_owner[33];   // owner name last chosen for a whole screen (upper case)

// ---------------------------------------------------------------- entry points

// Called from the Objects mode's main screen.
void OB_Pockets();        // "Pockets"
void OB_Schedule();       // "Schedule"
void OB_Stats();          // "Statistics"
void OB_Behaviour1();     // "Behaviour" (page 1)
void OB_Behaviour2();     // page 2 (from page 1)
void OB_SetOwner();       // left click on the owner field, and KEY_P
void OB_OwnerFromList();  // right click on the owner field
void OB_OwnerForScreen(); // from OB_SetOwner without a selected object
void OB_SetTarget();      // from the schedule screen (needs a selected entry)

// The function chooser: a list of "-" and the compiled script functions of kind `kind` (any kind
// when 0) whose kind is 0 or not one of the characters of `excluded` (null: no exclusion); the
// listed names are turned to upper case in PElist. Starts at current_name ("-" when null or
// empty). Returns the PElist index of the chosen function, or -1 ("-", or no such function).
int ChooseFunction(const char* current_name, int kind, const char* excluded);

// ---------------------------------------------------------------- helpers (shared with tests)

// The object list of the owner pickers: "-", then the personal name of every object of
// MasterList that has IS_PERSON and a personal name of at least 2 characters, as an upper-case
// copy; sorted in byte order. *count receives the number of names. Free with
// FreeOwnerList(list, count).
char** GetOwnerList(int* count);
void FreeOwnerList(char** list, int count);
// The person on the map whose personal name equals name ignoring case, scanning columns outer,
// rows inner and each square's chain in order: the first one (last = 0) or the last one (last = 1);
// null when none.
OBJECT* FindPersonByName(const char* name, int last);

// The dialogs of the dialog kit these screens use (tests put scripted ones in their place; the
// drawn dialogs, which read the keyboard, are called directly).
typedef void (*InputPreviewFn)(int px, int py, const char* name, int exact);
struct PropertyDialogs {
    int (*confirm)(int x, int y, const char* line1, const char* line2);
    void (*notify)(int x, int y, const char* line1, const char* line2);
    void (*pick)(int x, int y, const char* prompt, int last, const char* const* names, int shown,
                 char* name, int pw, int ph, InputPreviewFn preview);   // InputNameFromListWithFunc
    void (*file)(int x, int y, const char* prompt, int size, char* name);  // InputFileName
};
extern PropertyDialogs prop_dialogs;

// Resets the screen state and the dialogs (tests).
void properties_reset_for_tests();
