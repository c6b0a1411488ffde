// The four files of a map saved as one unit, and a save that was interrupted (a kill, a power
// cut) finished or undone before a map is loaded.
//
// A save goes in three steps:
// 1. Prepare: every new file is written beside its final one ("<file>.new"): the map, object,
//    roof and light files, and the backup-to-be (the current object file, linked or copied as
//    "<map>.bak.new"). Each is synced, then their folder. Nothing of the old set is touched; a
//    failure here removes the new files and the save has changed nothing.
// 2. Record: "<map>.saving", beside the map file, names the files of the set. It is written,
//    synced and renamed into place; from then on all new files are complete on the disk.
// 3. Replace: every old file is kept as "<file>.prev" (a second name, or renamed when the file
//    system has no links), then every new file is renamed over its final name. A failure puts
//    the old files back; when all are in place, the kept files and the record are removed.
//
// A record found at start means the save stopped in step 3: it is finished (every ".new" file
// still there takes its place), and undone when that fails. Every state that undoing passes
// through is one that finishing can start from, so a kill while undoing loses nothing either.
#include "mapfiles/mapfiles.h"
#include "mapfiles/mapfiles_internal.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "support/support.h"
#include "world/world.h"

namespace {

const char kRecordHead[] = "Kob editor: a save of map %d in progress";
const char kRecordEnd[] = "end";

std::string save_error;
int save_pending = 0;  // the last save failed and could not be undone: the next start completes it

// One file of a set: its final name, the complete new file and the old one kept for undoing.
struct SetFile {
    std::string path, fresh, kept;
};

SetFile set_file(const std::string& path) { return SetFile{path, path + ".new", path + ".prev"}; }

bool present(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

bool same_file(const std::string& a, const std::string& b) {
    struct stat sa, sb;
    return lstat(a.c_str(), &sa) == 0 && lstat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

std::string folder_of(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

int fail(const char* what, const std::string& path, int reason) {
    if (save_error.empty()) save_error = std::string(what) + " " + path + ": " + strerror(reason);
    return reason;
}

// Syncs every folder that holds a file of the set (usually one).
int sync_folders(const std::vector<SetFile>& set, const std::string& record) {
    std::vector<std::string> done;
    std::vector<std::string> paths{record};
    for (const SetFile& f : set) paths.push_back(f.path);
    for (const std::string& p : paths) {
        std::string folder = folder_of(p);
        bool seen = false;
        for (const std::string& d : done) seen = seen || d == folder;
        if (seen) continue;
        done.push_back(folder);
        if (int e = isafe_syncdir(p.c_str())) return fail("cannot sync the folder of", p, e);
    }
    return 0;
}

// Puts the old files back: every file that was replaced goes back to its ".new" name, every
// kept file back to its own name. Then the record goes, and with it the new files.
int undo_set(const std::vector<SetFile>& set, const std::string& record) {
    for (size_t i = set.size(); i-- > 0;) {
        const SetFile& f = set[i];
        if (!present(f.fresh) && present(f.path))
            if (int e = isafe_rename(f.path.c_str(), f.fresh.c_str())) return fail("cannot put back", f.path, e);
        if (!present(f.kept)) continue;
        int e = present(f.path) && same_file(f.path, f.kept) ? isafe_remove(f.kept.c_str())
                                                             : isafe_rename(f.kept.c_str(), f.path.c_str());
        if (e) return fail("cannot put back", f.path, e);
    }
    if (int e = sync_folders(set, record)) return e;
    if (int e = isafe_remove(record.c_str())) return fail("cannot remove", record, e);
    isafe_syncdir(record.c_str());
    for (const SetFile& f : set) isafe_remove(f.fresh.c_str());
    return 0;
}

// Step 3: keep every old file, rename every new one into place, sync, clean up. Answers 0 when
// the new set is in place, otherwise the reason (save_error says which file).
int replace_set(const std::vector<SetFile>& set, const std::string& record) {
    for (const SetFile& f : set) {
        if (!present(f.fresh) || !present(f.path) || present(f.kept)) continue;
        if (isafe_link(f.path.c_str(), f.kept.c_str()) == 0) continue;
        // No second names on this file system: the old file moves aside until the new one is in.
        if (int e = isafe_rename(f.path.c_str(), f.kept.c_str())) return fail("cannot keep", f.path, e);
    }
    if (int e = sync_folders(set, record)) return e;
    for (const SetFile& f : set) {
        if (!present(f.fresh)) continue;
        if (int e = isafe_rename(f.fresh.c_str(), f.path.c_str())) return fail("cannot replace", f.path, e);
    }
    if (int e = sync_folders(set, record)) return e;
    // The new set is in place. What is left is tidying: a kept file or the record that cannot be
    // removed now is removed at the next start.
    for (const SetFile& f : set) isafe_remove(f.kept.c_str());
    isafe_remove(record.c_str());
    isafe_syncdir(record.c_str());
    return 0;
}

// ---------------------------------------------------------------- the record

std::string record_name(int number) {
    char* name = makemapname(number, 0, ".saving");
    return name ? name : "";
}

// A file of the set as the record names it: relative to the record's folder when it is there,
// otherwise absolute.
std::string record_entry(const std::string& path, const std::string& record) {
    if (folder_of(path) == folder_of(record)) return path.substr(folder_of(path).size());
    std::string folder = folder_of(path);
    char real[PATH_MAX];
    if (!realpath(folder.empty() ? "." : folder.c_str(), real)) return path;
    return std::string(real) + "/" + path.substr(folder.size());
}

int write_record(int number, const std::vector<SetFile>& set, const std::string& record) {
    std::string text;
    char head[96];
    snprintf(head, sizeof head, kRecordHead, number);
    text = std::string(head) + "\n";
    for (const SetFile& f : set) text += record_entry(f.path, record) + "\n";
    text += std::string(kRecordEnd) + "\n";
    std::string temp = record + ".tmp";
    IWFILE w;
    int e = iw_create(&w, temp.c_str());
    if (!e) e = iw_write(&w, text.data(), (long)text.size());
    if (!e) e = iw_close(&w);
    else iw_discard(&w);
    if (!e) e = isafe_rename(temp.c_str(), record.c_str());
    if (e) {
        remove(temp.c_str());
        return fail("cannot write", record, e);
    }
    if ((e = isafe_syncdir(record.c_str())) != 0) {
        // Perhaps not on the disk: the save stops here, as if the record had never been made.
        remove(record.c_str());
        return fail("cannot sync the folder of", record, e);
    }
    return 0;
}

// Reads a record: the map number and the files of the set. False when it is not one.
bool read_record(const std::string& record, int* number, std::vector<SetFile>* set) {
    FILE* f = fopen(record.c_str(), "r");
    if (!f) return false;
    char line[1200];
    bool ok = fgets(line, sizeof line, f) && sscanf(line, kRecordHead, number) == 1;
    bool ended = false;
    while (ok && !ended && fgets(line, sizeof line, f)) {
        line[strcspn(line, "\n")] = 0;
        if (strcmp(line, kRecordEnd) == 0)
            ended = true;
        else if (line[0])
            set->push_back(set_file(line[0] == '/' ? line : folder_of(record) + line));
    }
    fclose(f);
    return ok && ended && !set->empty();
}

// Finishes (or, failing that, undoes) the save a record stands for. 1 when one whole set is in
// place afterwards.
int recover(const std::string& record) {
    int number = 0;
    std::vector<SetFile> set;
    if (!read_record(record, &number, &set)) {
        ilog_printf("Not a record of a save, left as it is: %s\n", record.c_str());
        return 1;
    }
    save_error.clear();
    if (replace_set(set, record) == 0) {
        ilog_printf("The interrupted save of map %d was completed.\n", number);
        return 1;
    }
    std::string why = save_error;
    if (undo_set(set, record) == 0) {
        ilog_printf("The interrupted save of map %d was undone (%s).\n", number, why.c_str());
        save_error.clear();
        return 1;
    }
    return 0;
}

// The folders the map files may be in: the project directory and the current one.
std::vector<std::string> map_folders() {
    std::vector<std::string> folders;
    if (ifile_prefix && ifile_prefix[0] && path_is_dir(ifile_prefix)) folders.push_back(ifile_prefix);
    folders.push_back("");
    return folders;
}

// The stem of a name of this project's map files ("<project><number>") and what follows it; false
// for other names.
bool split_name(const char* name, std::string* stem, std::string* rest) {
    size_t n = strlen(projectname);
    if (strncmp(name, projectname, n) != 0) return false;
    size_t digits = 0;
    while (name[n + digits] >= '0' && name[n + digits] <= '9') digits++;
    if (digits < 4) return false;
    *stem = std::string(name, n + digits);
    *rest = name + n + digits;
    return true;
}

// Leftovers of a save that never reached its record, or of tidying that failed: "<map>.<ext>.new",
// "<map>.<ext>.prev" and "<map>.saving.tmp".
bool leftover(const std::string& rest) {
    if (rest == ".saving.tmp") return true;
    for (const char* ext : {".map", ".mz1", ".bak", ".mz2", ".mz3"})
        for (const char* tail : {".new", ".prev"})
            if (rest == std::string(ext) + tail) return true;
    return false;
}

// Whether the map a file of the project belongs to is open in another editor.
bool locked_elsewhere(const std::string& path) {
    std::string name = path.substr(folder_of(path).size()), stem, rest;
    if (!split_name(name.c_str(), &stem, &rest)) return false;
    int number = atoi(stem.c_str() + strlen(projectname)), holder = 0;
    if (!MapLockedElsewhere(number, &holder)) return false;
    ilog_quiet("Left alone (%s): %s\n", MapInOtherEditor(number, holder), path.c_str());
    return true;
}

}  // namespace

const char* MapSaveError() { return save_error.c_str(); }

int MapSavePending() { return save_pending; }

namespace {

// The records of saves and the leftovers of unfinished ones in the map folders, in the order the
// folders list them.
void find_saves(std::vector<std::string>* records, std::vector<std::string>* leftovers) {
    for (const std::string& folder : map_folders()) {
        DIR* d = opendir(folder.empty() ? "." : folder.c_str());
        if (!d) continue;
        while (struct dirent* e = readdir(d)) {
            std::string stem, rest;
            if (!split_name(e->d_name, &stem, &rest)) continue;
            if (rest == ".saving") records->push_back(folder + e->d_name);
            else if (leftover(rest)) leftovers->push_back(folder + e->d_name);
        }
        closedir(d);
    }
}

// Why the start does not use a record, from what reading it said (whether it is one, or why it is
// not): nothing when it does.
[[maybe_unused]] std::string refusal(bool is_record) { return is_record ? "" : "it is not a record of a save"; }
[[maybe_unused]] std::string refusal(const std::string& why) { return why; }

// The stem of a leftover's map ("demo0001"), and whether that map has a record (in either
// folder): then the leftover belongs to the save the record stands for.
bool recorded(const std::string& leftover, std::string* stem) {
    std::string name = leftover.substr(folder_of(leftover).size()), rest;
    split_name(name.c_str(), stem, &rest);
    for (const std::string& folder : map_folders())
        if (present(folder + *stem + ".saving")) return true;
    return false;
}

}  // namespace

int RecoverMapSaves() {
    save_error.clear();
    // Every record first (a record may name files in the other folder), then the leftovers of
    // maps that have no record any more.
    std::vector<std::string> records, leftovers;
    find_saves(&records, &leftovers);
    for (const std::string& r : records) {
        // A map that another editor has open may be saving right now: its files are its own.
        if (locked_elsewhere(r)) continue;
        if (present(r) && !recover(r)) return 0;  // (both folders may be one)
    }
    std::string stem;
    for (const std::string& l : leftovers)
        if (!locked_elsewhere(l) && !recorded(l, &stem)) isafe_remove(l.c_str());
    return 1;
}

std::vector<MapSaveFound> MapSavesFound() {
    std::vector<MapSaveFound> found;
    std::vector<std::string> records, leftovers;
    find_saves(&records, &leftovers);
    size_t project = strlen(projectname);
    auto map_of = [&](const std::string& stem) { return atoi(stem.c_str() + std::min(project, stem.size())); };
    for (const std::string& r : records) {
        if (locked_elsewhere(r)) continue;  // left alone, as the start leaves it
        std::string stem, rest, name = r.substr(folder_of(r).size());
        split_name(name.c_str(), &stem, &rest);
        int number = 0;
        std::vector<SetFile> set;
        std::string why = refusal(read_record(r, &number, &set));
        found.push_back({r, map_of(stem), why.empty() ? MAPSAVE_RECORD : MAPSAVE_REFUSED, why});
    }
    std::string stem;
    for (const std::string& l : leftovers)
        if (!locked_elsewhere(l) && !recorded(l, &stem)) found.push_back({l, map_of(stem), MAPSAVE_LEFTOVER, ""});
    return found;
}

int SaveMapFiles(int number) {
    save_error.clear();
    save_pending = 0;
    MF_SizeLimitGuard guard;
    char* map_name = makemapname(number, 0, ".map");
    char* mz1_name = makemapname(number, 0, ".mz1");
    char* bak_name = makemapname(number, 0, ".bak");
    char* mz2_name = makemapname(number, 0, ".mz2");
    char* mz3_name = makemapname(number, 0, ".mz3");
    if (!map_name || !mz1_name || !bak_name || !mz2_name || !mz3_name || !curmap->tiles) {
        save_error = "the map has no file names or no tiles";
        return 0;
    }
    auto final_path = [](const char* name) {
        char path[1100];
        mf_savepath(name, path, sizeof path);
        return std::string(path);
    };
    std::string record = mf_savebase(map_name) + record_name(number);
    // A save of this map that an earlier failure left half done is finished first.
    if (present(record) && !recover(record)) {
        save_pending = 1;
        return 0;
    }

    SetFile map = set_file(final_path(map_name)), mz1 = set_file(final_path(mz1_name));
    SetFile mz2 = set_file(final_path(mz2_name)), mz3 = set_file(final_path(mz3_name));
    // The backup sits beside the object file; it becomes the current object file, if there is one.
    SetFile bak = set_file(mf_savebase(mz1_name) + std::string(bak_name));
    std::vector<SetFile> set{map, mz1, mz2, mz3};
    struct stat st;
    bool backup = stat(mz1.path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    if (backup) set.insert(set.begin() + 2, bak);

    // 1. Prepare.
    for (const SetFile& f : set) {
        int e = path_is_dir(f.path.c_str()) ? fail("cannot replace", f.path, EISDIR) : 0;
        for (const std::string& stale : {f.fresh, f.kept})
            if (!e && (e = isafe_remove(stale.c_str())) != 0) fail("cannot remove", stale, e);
        if (e) return 0;
    }
    auto discard = [&set]() {
        for (const SetFile& f : set) remove(f.fresh.c_str());
        return 0;
    };
    MZ1_SavingGame = 0;
    struct Part {
        const SetFile* file;
        int which;
    };
    for (Part part : {Part{&map, 0}, Part{&mz1, 1}, Part{&mz2, 2}, Part{&mz3, 3}}) {
        MF_Writer w;
        int e = mf_begin(&w, part.file->path.c_str(), ".new");
        if (!e) {
            switch (part.which) {
                case 0: mf_put_map(&w); break;
                case 1: mf_put_z1(&w); break;
                case 2: mf_put_layer(&w, MZ2_COOKIE, curmap->roof); break;
                default: mf_put_layer(&w, MZ3_COOKIE, curmap->light); break;
            }
            e = mf_finish(&w);
        } else {
            mf_abort(&w);
        }
        if (e) {
            fail("cannot write", part.file->path, e);
            return discard();
        }
    }
    if (backup && isafe_link(mz1.path.c_str(), bak.fresh.c_str()) != 0) {
        if (int e = isafe_copy(mz1.path.c_str(), bak.fresh.c_str())) {
            fail("cannot copy the object file to", bak.path, e);
            return discard();
        }
    }
    if (sync_folders(set, record)) return discard();

    // 2. Record.
    if (write_record(number, set, record)) return discard();

    // 3. Replace.
    if (replace_set(set, record) == 0) return 1;
    save_pending = undo_set(set, record) != 0;
    return 0;
}
