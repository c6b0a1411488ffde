// The start-up sequence shared by the editor and the project check (editor/editor.h).
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "editor/editor.h"
#include "support/support.h"
#include "world/object.h"
#include "world/world.h"

OBJECT** party = nullptr;
char** partyname = nullptr;

namespace {
char home[1024];
const char* home_trouble = nullptr;

// The per-user directory of the project check: "$HOME/.kob/" when HOME names a directory in which
// ".kob" is, or can be made, a directory the check may write in. Otherwise there is none (home is
// empty) and home_trouble says why: the check then writes nothing at all, and never makes a
// ".kob" anywhere else.
void check_home() {
    static char why[1400];
    home[0] = 0;
    const char* h = getenv("HOME");
    if (!h || !h[0]) {
        home_trouble = "HOME is not set";
        return;
    }
    if (!path_is_dir(h)) {
        snprintf(why, sizeof why, "HOME (%s) is not a directory", h);
        home_trouble = why;
        return;
    }
    char dir[sizeof home - 1];
    if (snprintf(dir, sizeof dir, "%s/.kob", h) >= (int)sizeof dir) {
        home_trouble = "the path of HOME is too long";
        return;
    }
    if (!path_is_dir(dir) && mkdir(dir, 0700) != 0) {
        snprintf(why, sizeof why, "%s cannot be made (%s)", dir, strerror(errno));
        home_trouble = why;
        return;
    }
    if (access(dir, W_OK | X_OK) != 0) {
        snprintf(why, sizeof why, "%s cannot be written (%s)", dir, strerror(errno));
        home_trouble = why;
        return;
    }
    snprintf(home, sizeof home, "%s/", dir);
}
}  // namespace

const char* StartHome() { return home; }
const char* StartHomeTrouble() { return home_trouble; }

int StartConfiguration(int argc, char** argv, int check, StartFault* fault) {
    vash_devmode = 1;
    in_editor = 1;
    curmap = &worldcache;
    projectname[0] = 0;
    if (check) {
        // The check removes nothing ("fortify.out" stays) and makes nothing outside the per-user
        // folder, which it may not have.
        check_home();
        ihome_fixed = home;
    } else {
        M_init();
        if (ihome(home) != 0) {
            // Nowhere for the boot log, the recovery journal and the image cache: say which folder.
            static char line1[1100], line2[200];
            snprintf(line1, sizeof line1, "Could not make the per-user folder %s", home);
            snprintf(line2, sizeof line2, "%s (check HOME).", strerror(errno));
            vash_safepanic(line1, line2);
        }
    }
    if (home[0]) cpfile(home, "/etc/kob/", "editor.ini");
    static char bootlog[1100], bootprv[1100];
    snprintf(bootlog, sizeof bootlog, "%s%s", home, "bootlog.txt");
    snprintf(bootprv, sizeof bootprv, "%s%s", home, "bootlog.prv");

    if (argc > 1) OSCLI(argc, argv);
    static const StartFault no_ini = {"Could not open editor.ini file", nullptr};
    static const StartFault no_project = {"No project was specified.",
                                          "There should be a -project <projectname> line in one of the INI files."};
    const StartFault* failed = nullptr;
    if (TryINI("editor.ini"))
        INI_file("editor.ini");
    else if (!check || !projectname[0])  // a check named its project on the command line
        failed = &no_ini;
    if (!failed && !projectname[0]) failed = &no_project;
    if (failed) {
        if (!check) vash_safepanic(failed->line1, failed->line2);
        if (fault) *fault = *failed;
        return 0;
    }
    static char prefix[64];
    snprintf(prefix, sizeof prefix, "%s/", projectname);
    ifile_prefix = prefix;
    if (home[0]) ilog_start(bootlog, bootprv);
    return 1;
}

void StartWorld() {
    party = static_cast<OBJECT**>(M_get(128, sizeof(OBJECT*)));
    partyname = static_cast<char**>(M_get(128, sizeof(char*)));
    for (int i = 0; i < 128; i++) partyname[i] = static_cast<char*>(M_get(1, 128));
    LLcache_register(&MasterList);
    LLcache_register(&ActiveList);
}
