// The property screens of the Objects mode on a loaded project and map: what each control does to
// the selected object, the texts it shows and the questions it asks.
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "compiler/compiler.h"
#include "edit/edit.h"
#include "edit/ops.h"
#include "editor/mapview.h"
#include "editor/modes.h"
#include "editor/properties.h"
#include "media/gui/igui.h"
#include "resources/resources.h"
#include "support/support.h"
#include "tests/editor_properties/fixture.h"
#include "world/object.h"
#include "world/world.h"

namespace {

int pocket_size(OBJECT* c) {
    int n = 0;
    for (OBJECT* o = c->pocket; o; o = o->next) n++;
    return n;
}
bool listed(OBJECT* o) {
    for (OBJLIST* n = MasterList; n; n = n->next)
        if (n->ptr == o) return true;
    return false;
}
int index_of(const char* name) {
    for (int i = 0; i < PEtot; i++)
        if (!istricmp(PElist[i].name, name)) return i;
    return -2;
}

// ---------------------------------------------------------------- function chooser

TEST_F(PropertiesTest, FunctionChooserOffersTheKindAsked) {
    struct Case {
        int kind;
        const char* excluded;
        const char* current;
        const char* answer;
        std::string asked;
        const char* result;  // function chosen, or null for -1
    } cases[] = {
        // Activities only; the starting name in upper case.
        {'A', "P", "sleep", "WANDER", "pick: Choose a function to call: [SLEEP] -,SLEEP,WANDER", "wander"},
        // Ordinary functions only; "-" is no function.
        {0, "AP", "greet", "-", "pick: Choose a function to call: [GREET] -,GREET,OPENDOOR", nullptr},
        // Cancelled: the starting name stands; none given starts at "-".
        {0, "AP", "opendoor", "", "pick: Choose a function to call: [OPENDOOR] -,GREET,OPENDOOR", "opendoor"},
        {0, "AP", "", "", "pick: Choose a function to call: [-] -,GREET,OPENDOOR", nullptr},
        // Any kind, nothing excluded.
        {0, nullptr, nullptr, "SECRET", "pick: Choose a function to call: [-] -,GREET,OPENDOOR,SECRET,SLEEP,WANDER",
         "secret"},
        // The lookup keeps to the kind: an ordinary name does not make an activity.
        {'A', "P", "wander", "GREET", "pick: Choose a function to call: [WANDER] -,SLEEP,WANDER", nullptr},
    };
    for (const Case& c : cases) {
        asked.clear();
        picks.push_back(c.answer);
        int r = ChooseFunction(c.current, c.kind, c.excluded);
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0], c.asked);
        EXPECT_EQ(r, c.result ? index_of(c.result) : -1) << c.asked;
    }
    // The list showed upper-case copies: the functions keep their own spelling.
    EXPECT_STREQ(PElist[3].name, "Sleep");
    EXPECT_STREQ(PElist[2].name, "secret");
}

// ---------------------------------------------------------------- pockets

TEST_F(PropertiesTest, ScreensNeedASelectionAndRefuseSystemObjects) {
    for (void (*screen)() : {OB_Pockets, OB_Schedule, OB_Stats, OB_Behaviour1}) {
        asked.clear();
        objsel = nullptr;
        screen();
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0], "notify: No sprite has been selected. / You must pick a sprite before you can modify it.");
        EXPECT_EQ(focus, FOCUS_OBJECTS);
    }
    OBJECT* sys = put("chest", 3, 3);
    sys->flags |= IS_SYSTEM;
    objsel = sys;
    asked.clear();
    for (void (*screen)() : {OB_Pockets, OB_Schedule, OB_Behaviour1}) {
        screen();
        EXPECT_EQ(focus, FOCUS_OBJECTS);
    }
    EXPECT_TRUE(asked.empty());
    // Statistics opens, without the four maximum fields.
    sys->stats->hp = 7;
    sys->maxstats->hp = 9;
    OB_Stats();
    EXPECT_EQ(focus, PROPERTY_FOCUS);
    EXPECT_EQ(label_at(128, 152), "7         ");
    EXPECT_EQ(label_at(128, 312), "          ");
    EXPECT_FALSE(click(130, 314));
}

TEST_F(PropertiesTest, PocketListShows34LinesScrollsAndHighlights) {
    OBJECT* chest = put("chest", 2, 2);
    objsel = chest;
    OB_Pockets();
    EXPECT_EQ(editpocket, 1);
    EXPECT_TRUE(shows(152, 88, "EMPTY", VHG_WHITE));

    for (int i = 0; i < 40; i++) put_in("coin", chest);
    OBJECT* items[40];  // in pocket order
    OBJECT* o = chest->pocket;
    for (OBJECT*& item : items) item = o, o = o->next;
    OB_Pockets();
    EXPECT_FALSE(shows(152, 88, "EMPTY", VHG_WHITE));
    EXPECT_TRUE(shows(152, 88, items[0]->name, VHG_WHITE));
    EXPECT_GT(count(152, 88 + 8 * 33, 32, 6, VHG_WHITE), 0);
    EXPECT_EQ(count(152, 88 + 8 * 34, 32, 6, VHG_WHITE), 0);  // line 35 is not shown

    // A click picks the last line whose band holds y - 8; outside every line, nothing.
    struct Hit {
        int y;
        OBJECT* want;
    } hits[] = {{88, items[0]}, {95, items[0]}, {96, items[1]}, {104, items[2]}, {87, nullptr}};
    for (const Hit& h : hits) {
        ASSERT_TRUE(click(150, h.y));
        EXPECT_EQ(pocket_hilite, h.want) << h.y;
    }
    ASSERT_TRUE(click(150, 104));
    EXPECT_GT(count(152, 88 + 16, 32, 8, VHG_RED), 0);
    EXPECT_EQ(count(152, 88 + 8, 32, 8, VHG_RED), 0);

    // "^" stops at the first line, "v" goes on past the end; a scrolled-out list shows nothing.
    ASSERT_TRUE(click(306, 82));
    EXPECT_EQ(offset, 0);
    for (int i = 0; i < 45; i++) ASSERT_TRUE(click(306, 346));
    EXPECT_EQ(offset, 45);
    EXPECT_EQ(count(152, 88, 40, 8, VHG_WHITE), 0);  // no "EMPTY" when scrolled
    ASSERT_TRUE(click(150, 88));
    EXPECT_EQ(pocket_hilite, nullptr);
    offset = 39;
    pocket_hilite = nullptr;
    ASSERT_TRUE(click(150, 88));
    EXPECT_EQ(pocket_hilite, items[39]);

    // Esc and "Finish" go back to the main screen.
    ASSERT_TRUE(click(386, 386));
    EXPECT_EQ(focus, FOCUS_OBJECTS);
}

TEST_F(PropertiesTest, PocketButtons) {
    OBJECT* under = put("coin", 4, 5);
    OBJECT* chest = put("chest", 4, 5);
    OBJECT* a = put_in("coin", chest);
    OBJECT* b = put_in("guard", chest);
    objsel = chest;
    OB_Pockets();

    // Without a highlight both refuse.
    ASSERT_TRUE(click(386, 114));
    ASSERT_TRUE(click(386, 146));
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0], "notify: No object has been selected / First highlight the object you want to remove.");
    EXPECT_EQ(asked[1], "notify: No object has been selected / First highlight the object you want to leave the container.");

    // Move outside: onto the container's square.
    OBJECT* first = chest->pocket;
    OBJECT* second = first->next;
    ASSERT_TRUE(click(150, 88));
    ASSERT_TRUE(click(386, 146));
    EXPECT_EQ(pocket_hilite, nullptr);
    EXPECT_EQ(first->parent, nullptr);
    EXPECT_EQ(first->x, 4);
    EXPECT_EQ(first->y, 5);
    EXPECT_TRUE(LL_Query(&curmap->objects[4 + ytab[5]], first));

    // Remove: out of the pocket and out of the world.
    ASSERT_TRUE(click(150, 88));
    EXPECT_EQ(pocket_hilite, second);
    ASSERT_TRUE(click(386, 114));
    EXPECT_EQ(chest->pocket, nullptr);
    EXPECT_FALSE(listed(second));
    (void)a, (void)b;

    // Bring inside: the object just before the container in its square goes in.
    asked.clear();
    confirms = {0};
    ASSERT_TRUE(click(386, 178));
    EXPECT_EQ(chest->pocket, nullptr);  // answered no
    confirms = {1};
    ASSERT_TRUE(click(386, 178));
    EXPECT_EQ(asked[0], "confirm: This will get the object UNDERNEATH the container. / Do you wish to proceed?");
    ASSERT_EQ(chest->pocket, under);
    EXPECT_EQ(under->parent, chest);
    // The container is now the first object of its square.
    ASSERT_EQ(curmap->objects[4 + ytab[5]], chest);
    asked.clear();
    confirms = {1};
    ASSERT_TRUE(click(386, 178));
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[1], "notify: There are no objects beneath the container to pick up! / ");
    EXPECT_EQ(pocket_size(chest), 1);
}

// ---------------------------------------------------------------- schedule

TEST_F(PropertiesTest, ScheduleEntriesAreSelectedAndEdited) {
    OBJECT* guard = put("guard", 6, 6);
    OBJECT* bed = put("chest", 9, 9);
    objsel = guard;
    SCHEDULE* s = OB_ScheduleToWrite(guard);
    s[2].hour = 8, s[2].minute = 5;
    strcpy(s[2].vrm, "wander");
    s[2].target = bed;
    s[5].hour = SCHEDULE_FREE;
    strcpy(s[5].vrm, "stale");
    s[5].target = bed;
    schsel = bed;
    OB_Schedule();
    EXPECT_EQ(schsel, nullptr);
    EXPECT_EQ(sched_entry, -1);
    EXPECT_EQ(editpocket, 1);

    // Entry n lies strictly between 88 + 12n and 100 + 12n, for x from 153 to 343.
    struct Hit {
        int x, y, entry;
    } hits[] = {{153, 113, 2}, {336, 123, 2}, {200, 100, -1}, {152, 113, -1}};
    for (const Hit& h : hits) {
        sched_entry = -1;
        click(h.x, h.y);
        EXPECT_EQ(sched_entry, h.entry) << h.x << "," << h.y;
    }
    click(200, 113);
    EXPECT_EQ(label_at(376, 208), " 08:05 ");
    EXPECT_EQ(label_at(376, 248), "wander          ");
    EXPECT_EQ(label_at(376, 288), "chest           ");
    EXPECT_EQ(label_at(376, 328), "-               ");

    // Selecting an empty entry forgets its function and target.
    click(200, 150);
    EXPECT_EQ(sched_entry, 5);
    EXPECT_STREQ(s[5].vrm, "-");
    EXPECT_EQ(s[5].target, nullptr);
    EXPECT_EQ(label_at(376, 208), " 00:00 ");
    EXPECT_EQ(label_at(376, 288), "Nothing         ");

    // The time is stored as typed, without a range check; text that is no time changes nothing.
    type("25:70\n");
    click(380, 210);
    EXPECT_EQ((signed char)s[5].hour, 25);
    EXPECT_EQ((signed char)s[5].minute, 70);
    type("XY\n");
    click(380, 210);
    EXPECT_EQ((signed char)s[5].hour, 25);
    EXPECT_EQ(s[5].minute, 70);

    // VRM called: activities only.
    picks = {"SLEEP"};
    click(380, 250);
    EXPECT_EQ(s[5].call, index_of("sleep"));
    EXPECT_STREQ(s[5].vrm, "Sleep");
    EXPECT_EQ(asked.back(), "pick: Choose a function to call: [-] -,SLEEP,WANDER");
    picks = {"-"};
    click(380, 250);
    EXPECT_EQ(s[5].call, -1);
    EXPECT_STREQ(s[5].vrm, "");

    // Clear entry.
    click(380, 170);
    EXPECT_EQ(s[5].hour, SCHEDULE_FREE);
}

TEST_F(PropertiesTest, ScheduleTargetIsPickedOnTheMap) {
    OBJECT* guard = put("guard", 1, 1);
    OBJECT* bed = put("chest", 15, 17);
    objsel = guard;
    SCHEDULE* s = OB_ScheduleToWrite(guard);
    s[0].hour = 6, s[0].minute = 0;
    s[0].target = bed;
    OB_Schedule();
    click(200, 92);
    ASSERT_EQ(sched_entry, 0);
    click(380, 290);  // Target:
    EXPECT_EQ(focus, PROPERTY_FOCUS);
    EXPECT_EQ(schsel, bed);
    // The view goes to the target minus 4, kept inside the 20 x 20 map.
    EXPECT_EQ(mapx, 11);
    EXPECT_EQ(mapy, 12);

    // Clear Target stays on the screen.
    ASSERT_TRUE(click(302, 302));
    EXPECT_EQ(s[0].target, nullptr);
    EXPECT_EQ(schsel, nullptr);
    // A click on the map: square (11 + 1, 12 + 2) holds nothing, (15, 17) the bed.
    ASSERT_TRUE(click(32 + 32 + 5, 72 + 64 + 5));
    EXPECT_EQ(s[0].target, nullptr);
    click(200, 92);
    click(380, 290);
    ASSERT_TRUE(click(32 + 4 * 32 + 5, 72 + 5 * 32 + 5));
    EXPECT_EQ(s[0].target, bed);
    // Back on the schedule screen with the entry still selected, showing its new target.
    EXPECT_EQ(sched_entry, 0);
    EXPECT_EQ(label_at(376, 168), "Clear entry");
    EXPECT_EQ(label_at(376, 288), "chest           ");
}

// ---------------------------------------------------------------- undo on the screens

// Ctrl+Z on a property screen whose object goes with the undo (its creation undone) gives the
// screen back to the Sprites mode, with nothing selected; redone, the object is there again.
TEST_F(PropertiesTest, AScreenWhoseObjectIsUndoneGivesTheScreenBack) {
    watch_undo();
    OBJECT* o = OB_New("guard", 3, 3);
    ASSERT_NE(o, nullptr);
    DOC_Step();
    OB_ScheduleTime(o, 0, 6, 0);  // a timetable of its own
    DOC_Step();
    for (void (*screen)() : {OB_Pockets, OB_Schedule, OB_Stats, OB_Behaviour1}) {
        objsel = o;
        screen();
        ASSERT_EQ(focus, PROPERTY_FOCUS);
        key(KEY_Z, KB_CTRL_FLAG);  // the timetable's time
        key(KEY_Z, KB_CTRL_FLAG);  // the guard itself
        EXPECT_EQ(focus, FOCUS_OBJECTS);
        EXPECT_EQ(objsel, nullptr);
        ASSERT_TRUE(DOC_Redo());
        ASSERT_TRUE(DOC_Redo());
        DOC_Step();
        ASSERT_TRUE(o->flags & IS_ON);
    }
}

// ---------------------------------------------------------------- statistics

TEST_F(PropertiesTest, StatisticsFieldsKeepTheirRanges) {
    OBJECT* guard = put("guard", 1, 1);
    objsel = guard;
    guard->stats->weight = 12;
    OB_Stats();
    EXPECT_EQ(label_at(320, 152), "12        ");
    struct Case {
        int fx, fy;
        const char* typed;
        int32_t* value;
        int want;
    } cases[] = {
        {128, 152, "42\n", &guard->stats->hp, 42},
        {128, 152, "-5\n\b\b99\n", &guard->stats->hp, 99},  // below the range: not taken
        {320, 152, "-1\n", &guard->stats->weight, -1},
        {320, 152, "-2\n\b\b3\n", &guard->stats->weight, 3},
        {320, 248, "-2000\n", &guard->stats->karma, -2000},
        {128, 344, "17\n", &guard->maxstats->dex, 17},
    };
    for (const Case& c : cases) {
        type(c.typed);
        ASSERT_TRUE(click(c.fx + 2, c.fy + 2));
        EXPECT_EQ(*c.value, c.want) << c.typed;
        char want[16];
        snprintf(want, sizeof want, "%-10d", c.want);
        EXPECT_EQ(label_at(c.fx, c.fy), want);
    }
    ASSERT_TRUE(click(514, 354));  // Finish
    EXPECT_EQ(focus, FOCUS_OBJECTS);
}

// ---------------------------------------------------------------- behaviour

TEST_F(PropertiesTest, BehaviourPagesChooseFunctionsAndTexts) {
    OBJECT* guard = put("guard", 1, 1);
    objsel = guard;
    FUNCS* f = guard->funcs;
    OB_Behaviour1();
    EXPECT_EQ(label_at(224, 152), std::string(32, ' ').replace(0, 1, "-"));

    picks = {"WANDER"};
    ASSERT_TRUE(click(226, 154));
    EXPECT_EQ(guard->activity, index_of("wander"));
    EXPECT_EQ(asked.back(), "pick: Choose a function to call: [-] -,SLEEP,WANDER");

    // When used: ordinary functions; the name is stored; "-" is none: no name, no function.
    picks = {"OPENDOOR"};
    ASSERT_TRUE(click(226, 186));
    EXPECT_EQ(f->ucache, index_of("opendoor"));
    EXPECT_STREQ(f->use, "opendoor");
    EXPECT_EQ(label_at(224, 184).substr(0, 9), "opendoor ");
    picks = {"-"};
    ASSERT_TRUE(click(226, 186));
    EXPECT_EQ(f->ucache, -1);
    EXPECT_STREQ(f->use, "");
    EXPECT_EQ(label_at(224, 184).substr(0, 2), "- ");
    picks = {"GREET"};
    ASSERT_TRUE(click(226, 346));  // When created:
    EXPECT_EQ(f->icache, index_of("greet"));
    EXPECT_STREQ(f->init, "greet");

    // Page 2.
    ASSERT_TRUE(click(514, 346));
    picks = {"GREET"};
    ASSERT_TRUE(click(226, 186));  // Attack script:
    EXPECT_EQ(f->acache, index_of("greet"));
    EXPECT_STREQ(f->attack, "greet");

    // A user string changed only in letter case is not stored.
    strcpy(f->user1, "Key");
    type("KEY\n");
    ASSERT_TRUE(click(226, 218));
    EXPECT_STREQ(f->user1, "Key");
    type("Lock\n");
    ASSERT_TRUE(click(226, 218));
    EXPECT_STREQ(f->user1, "Lock");
    EXPECT_EQ(label_at(224, 216).substr(0, 5), "Lock ");

    // Speech file: a name that exists is kept; cancel keeps the name.
    edtest::write_file("tst/talk/guard.txt", "hello\n");
    files = {"talk/guard.txt"};
    ASSERT_TRUE(click(226, 346));
    EXPECT_STREQ(f->talk, "talk/guard.txt");
    EXPECT_EQ(f->tcache, 1);
    files = {""};
    ASSERT_TRUE(click(226, 346));
    EXPECT_STREQ(f->talk, "talk/guard.txt");
    EXPECT_EQ(asked.back(), "file: Pick a conversation file [talk/guard.txt]");
    // A name that cannot be stored is refused with the reason, and the name stays as it was.
    edtest::write_file("tst/talk/Villager.TXT", "hi\n");
    edtest::write_file("tst/talk/two words.txt", "hi\n");
    std::string deep = "talk/" + std::string(120, 'd') + ".txt";
    edtest::write_file("tst/" + deep, "hi\n");
    const std::pair<std::string, std::string> refused[] = {
        {"talk/nobody.txt", "notify: talk/nobody.txt cannot be stored: / there is no such file."},
        {"talk/Villager.TXT",
         "notify: talk/Villager.TXT cannot be stored: / the game reads names in lower case: rename the file."},
        {"talk/two words.txt",
         "notify: talk/two words.txt cannot be stored: / the object file keeps a name without spaces."},
        {deep, "notify: ..." + deep.substr(deep.size() - 45) +
                   " cannot be stored: / the name is longer than 127 characters."},
    };
    for (const auto& [chosen, said] : refused) {
        SCOPED_TRACE(chosen);
        files = {chosen};
        ASSERT_TRUE(click(226, 346));
        EXPECT_EQ(asked.back(), said);
        EXPECT_STREQ(f->talk, "talk/guard.txt");
        EXPECT_EQ(f->tcache, 1);
    }
    // Capitals for a file whose name is lower case: stored as the game finds it. "-" is none.
    files = {"TALK/GUARD.TXT"};
    f->talk[0] = 0;
    ASSERT_TRUE(click(226, 346));
    EXPECT_STREQ(f->talk, "talk/guard.txt");
    files = {"-"};
    ASSERT_TRUE(click(226, 346));
    EXPECT_STREQ(f->talk, "-");
    EXPECT_EQ(f->tcache, -1);
}

// ---------------------------------------------------------------- owner

TEST_F(PropertiesTest, OwnerListAndSearch) {
    OBJECT* anna = put("guard", 5, 1);
    OBJECT* bob = put("guard", 2, 7);
    OBJECT* bob2 = put("guard", 7, 0);
    OBJECT* x = put("guard", 0, 0);
    OBJECT* lamp = put("chest", 3, 3);
    for (OBJECT* o : {anna, bob, bob2, x}) o->flags |= IS_PERSON;
    strcpy(anna->personalname, "Anna");
    strcpy(bob->personalname, "bob");
    strcpy(bob2->personalname, "Bob");
    strcpy(x->personalname, "X");        // too short for the list
    strcpy(lamp->personalname, "Lamp");  // not a person

    int n = 0;
    char** list = GetOwnerList(&n);
    std::string all;
    for (int i = 0; i < n; i++) all += std::string(i ? "," : "") + list[i];
    EXPECT_EQ(all, "-,ANNA,BOB,BOB");
    FreeOwnerList(list, n);

    // Columns outer, rows inner: bob (2, 7) before Bob (7, 0).
    EXPECT_EQ(FindPersonByName("BOB", 0), bob);
    EXPECT_EQ(FindPersonByName("BOB", 1), bob2);
    EXPECT_EQ(FindPersonByName("LAMP", 0), nullptr);

    objsel = lamp;
    picks = {"BOB"};
    OB_OwnerFromList();
    EXPECT_EQ(lamp->stats->owner, bob);
    EXPECT_EQ(asked.back(), "pick: Choose the being who owns the object: [-] -,ANNA,BOB,BOB");
    picks = {""};  // cancelled: the current owner's name stands
    OB_OwnerFromList();
    EXPECT_EQ(lamp->stats->owner, bob);
    EXPECT_EQ(asked.back(), "pick: Choose the being who owns the object: [bob] -,ANNA,BOB,BOB");
    picks = {"-"};
    OB_OwnerFromList();
    EXPECT_EQ(lamp->stats->owner, nullptr);
    // A person listed but not on the map.
    OBJECT* inside = put_in("guard", lamp);
    inside->flags |= IS_PERSON;
    strcpy(inside->personalname, "Carl");
    lamp->stats->owner = anna;
    picks = {"CARL"};
    OB_OwnerFromList();
    EXPECT_EQ(asked.back(), "notify: Oh bugger! / ");
    EXPECT_EQ(lamp->stats->owner, nullptr);
    EXPECT_EQ(focus, FOCUS_OBJECTS);
}

TEST_F(PropertiesTest, OwnerPickedOnTheMapOrForTheWholeView) {
    OBJECT* anna = put("guard", 2, 2);
    OBJECT* nameless = put("guard", 3, 2);
    OBJECT* cup = put("coin", 1, 1);
    anna->flags |= IS_PERSON;
    strcpy(anna->personalname, "Anna");
    objsel = cup;
    OB_SetOwner();
    EXPECT_EQ(focus, PROPERTY_FOCUS);
    EXPECT_FALSE(click(420, 10));  // no toolbar, no F10
    ASSERT_TRUE(click(32 + 64 + 1, 72 + 64 + 1));
    EXPECT_EQ(cup->stats->owner, anna);
    EXPECT_EQ(focus, FOCUS_OBJECTS);
    EXPECT_TRUE(asked.empty());

    // Without an individual name only after a question.
    OB_SetOwner();
    confirms = {0};
    ASSERT_TRUE(click(32 + 96 + 1, 72 + 64 + 1));
    EXPECT_EQ(cup->stats->owner, anna);
    EXPECT_EQ(asked.back(), "confirm: The chosen object doesn't have an individual name! / Are you sure you want to do this?");
    OB_SetOwner();
    confirms = {1};
    ASSERT_TRUE(click(32 + 96 + 1, 72 + 64 + 1));
    EXPECT_EQ(cup->stats->owner, nameless);
    OB_SetOwner();
    ASSERT_TRUE(click(302, 302));  // Make Public Property
    EXPECT_EQ(cup->stats->owner, nullptr);

    // Nothing selected: every object of the view gets the owner; outside the view nothing.
    OBJECT* far = put("coin", 12, 12);
    objsel = nullptr;
    confirms = {1};
    picks = {"ANNA"};
    OB_SetOwner();
    EXPECT_EQ(asked[asked.size() - 2], "confirm: No object selected. / Set owner for entire screen?");
    EXPECT_EQ(asked.back(), "pick: Choose the being who owns the object: [] -,ANNA");
    for (OBJECT* o : {anna, nameless, cup}) EXPECT_EQ(o->stats->owner, anna);
    EXPECT_EQ(far->stats->owner, nullptr);
    EXPECT_STREQ(screen_owner, "ANNA");
    // The next time starts at the name chosen; "-" clears.
    confirms = {1};
    picks = {"-"};
    OB_SetOwner();
    EXPECT_EQ(asked.back(), "pick: Choose the being who owns the object: [ANNA] -,ANNA");
    EXPECT_EQ(cup->stats->owner, nullptr);
}

// ---------------------------------------------------------------- decorations

// A compact decoration shares its template's records and is saved as a line that holds only its
// type and square. Every change on a screen first makes it an ordinary object filled from its
// template; the template is never written; a look without a change leaves it compact.
TEST_F(PropertiesTest, ADecorationChangedOnAScreenBecomesAnOrdinaryObject) {
    const int rock = getnum4char("rock");
    ASSERT_GE(rock, 0);
    OBJECT* t = &CHlist[rock];
    struct Case {
        const char* what;
        bool changes;
        std::function<void(OBJECT*)> act;
        std::function<void(OBJECT*)> check;
    };
    OBJECT* anna = put("guard", 2, 2);
    anna->flags |= IS_PERSON;
    strcpy(anna->personalname, "Anna");
    auto same = [](OBJECT*) {};
    const Case cases[] = {
        {"statistics", true, [&](OBJECT*) { OB_Stats(); type("55\n"); ASSERT_TRUE(click(130, 154)); },
         [&](OBJECT* o) { EXPECT_EQ(o->stats->hp, 55); EXPECT_EQ(o->maxstats->hp, 12); }},
        {"behaviour", true, [&](OBJECT*) { OB_Behaviour1(); picks = {"GREET"}; ASSERT_TRUE(click(226, 186)); },
         [&](OBJECT* o) { EXPECT_STREQ(o->funcs->use, "greet"); EXPECT_EQ(o->stats->hp, 12); }},
        {"activity", true, [&](OBJECT*) { OB_Behaviour1(); picks = {"WANDER"}; ASSERT_TRUE(click(226, 154)); },
         [&](OBJECT* o) { EXPECT_EQ(o->activity, index_of("wander")); EXPECT_STREQ(o->funcs->use, "opendoor"); }},
        {"user string", true, [&](OBJECT*) { OB_Behaviour2(); type("Moss\n"); ASSERT_TRUE(click(226, 218)); },
         [&](OBJECT* o) { EXPECT_STREQ(o->funcs->user1, "Moss"); }},
        {"schedule", true,
         [&](OBJECT*) { OB_Schedule(); click(200, 94); type("07:30\n"); ASSERT_TRUE(click(380, 210)); },
         [&](OBJECT* o) { EXPECT_EQ(o->schedule[0].hour, 7); EXPECT_NE(o->schedule, t->schedule); }},
        {"owner on the map", true,
         [&](OBJECT*) { OB_SetOwner(); ASSERT_TRUE(click(32 + 64 + 1, 72 + 64 + 1)); },
         [&](OBJECT* o) { EXPECT_EQ(o->stats->owner, anna); EXPECT_EQ(o->stats->hp, 12); }},
        {"owner from the list", true, [&](OBJECT*) { picks = {"ANNA"}; OB_OwnerFromList(); },
         [&](OBJECT* o) { EXPECT_EQ(o->stats->owner, anna); }},
        {"owner of the whole view", true,
         [&](OBJECT*) { objsel = nullptr; confirms = {1}; picks = {"ANNA"}; OB_SetOwner(); },
         [&](OBJECT* o) { EXPECT_EQ(o->stats->owner, anna); }},
        {"object created inside", true,
         [&](OBJECT*) { OB_Pockets(); type("coin\n"); ASSERT_TRUE(click(386, 82)); },
         [&](OBJECT* o) { ASSERT_NE(o->pocket, nullptr); EXPECT_STREQ(o->pocket->name, "coin"); }},
        // Looked at only, or given what it has already.
        {"statistics seen", false, [&](OBJECT*) { OB_Stats(); type("12\n"); ASSERT_TRUE(click(130, 154)); }, same},
        {"behaviour seen", false, [&](OBJECT*) { OB_Behaviour1(); picks = {"OPENDOOR"}; ASSERT_TRUE(click(226, 186)); },
         same},
        {"empty entry seen", false, [&](OBJECT*) { OB_Schedule(); click(200, 94); }, same},
        {"pockets seen", false, [&](OBJECT*) { OB_Pockets(); ASSERT_TRUE(click(386, 386)); }, same},
        {"public already", false, [&](OBJECT*) { OB_SetOwner(); ASSERT_TRUE(click(302, 302)); }, same},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OBJECT* o = put("rock", 1, 1);
        OBJECT* far = put("rock", 15, 15);  // outside the view
        ShrinkDecor(o);
        ShrinkDecor(far);
        ASSERT_EQ(o->stats, t->stats);
        STATS stats = *t->stats, maxstats = *t->maxstats;
        FUNCS funcs = *t->funcs;
        SCHEDULE* tsched = t->schedule;
        std::vector<SCHEDULE> sched;
        if (tsched) sched.assign(tsched, tsched + SCHEDULE_ENTRIES);
        o->tag = 4;
        objsel = o;
        c.act(o);
        if (c.changes) {
            EXPECT_EQ(o->user->decor_state, 0);
            EXPECT_NE(o->stats, t->stats);
            EXPECT_NE(o->funcs, t->funcs);
            EXPECT_EQ(o->tag, 4) << "what the object holds itself stays";
            EXPECT_EQ(o->x, 1);
            c.check(o);
        } else {
            EXPECT_EQ(o->user->decor_state, 2);
            EXPECT_EQ(o->stats, t->stats);
        }
        EXPECT_EQ(memcmp(&stats, t->stats, sizeof stats), 0) << "the template's statistics";
        EXPECT_EQ(memcmp(&maxstats, t->maxstats, sizeof maxstats), 0);
        EXPECT_EQ(memcmp(&funcs, t->funcs, sizeof funcs), 0) << "the template's functions";
        ASSERT_EQ(t->schedule, tsched);
        if (tsched) {
            EXPECT_EQ(memcmp(sched.data(), tsched, sizeof(SCHEDULE) * SCHEDULE_ENTRIES), 0);
        }
        EXPECT_EQ(far->user->decor_state, 2);
        EXPECT_EQ(far->stats, t->stats);
        EXPECT_TRUE(confirms.empty() && picks.empty());
        objsel = nullptr;
        focus = FOCUS_OBJECTS;
        DestroyObject(o);
        DestroyObject(far);
        anna->stats->owner = nullptr;
    }
}

// A pocket list opens at its own top, whatever the last one was scrolled to.
TEST_F(PropertiesTest, EveryPocketListStartsAtItsTop) {
    OBJECT* chest = put("chest", 2, 2);
    OBJECT* box = put("chest", 3, 3);
    for (int i = 0; i < 3; i++) put_in("coin", chest);
    objsel = chest;
    OB_Pockets();
    for (int i = 0; i < 3; i++) ASSERT_TRUE(click(306, 346));
    EXPECT_EQ(count(152, 88, 40, 8, VHG_WHITE), 0);
    ASSERT_TRUE(click(386, 386));
    objsel = box;
    OB_Pockets();
    EXPECT_EQ(offset, 0);
    EXPECT_TRUE(shows(152, 88, "EMPTY", VHG_WHITE));
}

}  // namespace
