// The start-up sequence shared by the editor and the project check (editor/editor.h).
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "editor/editor.h"
#include "support/support.h"
#include "world/object.h"
#include "world/world.h"

OBJECT** party = nullptr;
char** partyname = nullptr;

namespace {
char home[1024];
}  // namespace

const char* StartHome() { return home; }

int StartConfiguration(int argc, char** argv, int check, StartFault* fault) {
    vash_devmode = 1;
    in_editor = 1;
    curmap = &worldcache;
    projectname[0] = 0;
    M_init();
    if (ihome(home) != 0) {
        // Nowhere for the boot log, the recovery journal and the image cache: say which folder.
        static char line1[1100], line2[200];
        snprintf(line1, sizeof line1, "Could not make the per-user folder %s", home);
        snprintf(line2, sizeof line2, "%s (check HOME).", strerror(errno));
        if (!check) vash_safepanic(line1, line2);
        if (fault) *fault = {line1, line2};
        return 0;
    }
    cpfile(home, "/etc/kob/", "editor.ini");
    static char bootlog[1100], bootprv[1100];
    snprintf(bootlog, sizeof bootlog, "%s%s", home, "bootlog.txt");
    snprintf(bootprv, sizeof bootprv, "%s%s", home, "bootlog.prv");

    if (argc > 1) OSCLI(argc, argv);
    static const StartFault no_ini = {"Could not open editor.ini file", nullptr};
    static const StartFault no_project = {"No project was specified.",
                                          "There should be a -project <projectname> line in one of the INI files."};
    const StartFault* failed = nullptr;
    if (!TryINI("editor.ini"))
        failed = &no_ini;
    else {
        INI_file("editor.ini");
        if (!projectname[0]) failed = &no_project;
    }
    if (failed) {
        if (!check) vash_safepanic(failed->line1, failed->line2);
        if (fault) *fault = *failed;
        return 0;
    }
    static char prefix[64];
    snprintf(prefix, sizeof prefix, "%s/", projectname);
    ifile_prefix = prefix;
    ilog_start(bootlog, bootprv);
    return 1;
}

void StartWorld() {
    party = static_cast<OBJECT**>(M_get(128, sizeof(OBJECT*)));
    partyname = static_cast<char**>(M_get(128, sizeof(char*)));
    for (int i = 0; i < 128; i++) partyname[i] = static_cast<char*>(M_get(1, 128));
    LLcache_register(&MasterList);
    LLcache_register(&ActiveList);
}
