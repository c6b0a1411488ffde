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
// `unproven`: found in a record with neither its new nor its kept file beside it, so nothing shows
// that this save ever replaced it (it was put in place before the save stopped, as a new map's
// file, or the record names a file the save never had): undoing leaves it alone.
struct SetFile {
    std::string path, fresh, kept;
    bool unproven = false;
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
        if (f.unproven) continue;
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

// The folders the map files may be in: the project directory and the current one.
std::vector<std::string> map_folders() {
    std::vector<std::string> folders;
    if (ifile_prefix && ifile_prefix[0] && path_is_dir(ifile_prefix)) folders.push_back(ifile_prefix);
    folders.push_back("");
    return folders;
}

// A record names the files of its set by their plain names: a file in the record's own folder
// as it is, a file in the other folder that the map files may be in (the project directory and
// the current one, whichever the record is not in) after these words. A record never holds a
// path: which folder is meant is the editor's own knowledge, never the record's.
const char kOtherFolder[] = "in the other folder: ";

std::string record_entry(const std::string& path, const std::string& record) {
    std::string name = path.substr(folder_of(path).size());
    return folder_of(path) == folder_of(record) ? name : kOtherFolder + name;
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

// The largest record read: a record names at most five files.
const long kRecordMax = 4096;

// Reads a record: the map number and the files of the set. A project folder may come from
// anyone, so the record is trusted with nothing: it must be a regular file of the editor's own
// form, for the map its name says, and every file it names must be one of that map's files
// ("<map>.map", ".mz1", ".bak", ".mz2" or ".mz3"), each at most once. Empty when it is one;
// otherwise why not, and nothing is done with it.
std::string read_record(const std::string& record, int* number, std::vector<SetFile>* set) {
    int why = INPUT_OK;
    FILE* f = ifopen_input(record.c_str(), &why);
    if (!f) return why == INPUT_NOT_REGULAR ? "it is not a regular file" : std::string("it cannot be read: ") + strerror(errno);
    std::string text;
    char buffer[1024];
    size_t n;
    while (text.size() <= (size_t)kRecordMax && (n = fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
    fclose(f);
    if (text.size() > (size_t)kRecordMax) return "it is longer than a record of a save";
    std::vector<std::string> lines;
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) return "it is cut short";
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    char head[96];
    if (lines.empty() || sscanf(lines[0].c_str(), kRecordHead, number) != 1 || *number < 0 ||
        (snprintf(head, sizeof head, kRecordHead, *number), lines[0] != head))
        return "it is not a record of a save";
    // The record of map N is "<map N>.saving", and it speaks for the files of map N only.
    std::string name = record.substr(folder_of(record).size()), stem = record_name(*number);
    if (name != stem) return "it is not the record of map " + std::to_string(*number);
    stem.resize(stem.size() - strlen(".saving"));
    std::string folder = folder_of(record), other;
    for (const std::string& f : map_folders())
        if (f != folder) other = f.empty() ? "./" : f;
    bool ended = false;
    for (size_t i = 1; i < lines.size(); i++) {
        const std::string& line = lines[i];
        if (ended) return "it goes on after its end";
        if (line == kRecordEnd) {
            ended = true;
            continue;
        }
        std::string file = line, in = folder;
        if (line.compare(0, strlen(kOtherFolder), kOtherFolder) == 0) {
            file = line.substr(strlen(kOtherFolder));
            in = other == "./" ? "" : other;
            if (other.empty()) return "it names a file of another folder, and there is none: " + file;
        }
        bool own = false;
        for (const char* ext : {".map", ".mz1", ".bak", ".mz2", ".mz3"}) own = own || file == stem + ext;
        if (!own) return "it names a file that is not one of the map's own files: " + file;
        for (const SetFile& s : *set)
            if (s.path.substr(folder_of(s.path).size()) == file) return "it names a file twice: " + file;
        set->push_back(set_file(in + file));
    }
    if (!ended || set->empty()) return "it is cut short";
    return "";
}

// A record that is not one: nothing is done with it or with the files beside it. At start-up the
// designer is told on the start-up console (and in the boot log) and goes on with a key (with the
// fault hook set, where nobody is asked, it is a fault instead). A save of the map replaces it
// with its own record.
void refuse_record(const std::string& record, std::string why, bool at_start) {
    // What the record says is shown, but not as it is: no control characters, not too long.
    for (char& c : why)
        if ((unsigned char)c < 32 || c == 127) c = '?';
    if (why.size() > 200) why = why.substr(0, 200) + "...";
    std::string text = "The record of an interrupted save " + record + " was not used: " + why + ".";
    if (!at_start) {
        ilog_quiet("%s It is replaced by the record of this save.\n", text.c_str());
        return;
    }
    if (fault_hook) {
        Fault(record.c_str(), 0, text.c_str(), nullptr, 0);
        return;
    }
    mf_say("\n%s\n", text.c_str());
    mf_say("Nothing was changed. Check the map's files, then remove the record.\n");
    mf_say("Press any key to go on.\n");
    mapfiles_console.waitkey();
}

// Finishes (or, failing that, undoes) the save a record stands for. 1 when one whole set is in
// place afterwards, or when the record is not one (it is refused: see refuse_record).
int recover(const std::string& record, bool at_start) {
    int number = 0;
    std::vector<SetFile> set;
    std::string refused = read_record(record, &number, &set);
    if (!refused.empty()) {
        refuse_record(record, refused, at_start);
        return 1;
    }
    // A file named with neither its new file nor its kept one beside it was never shown to take
    // part: finishing has nothing to put in its place, and undoing must not take it away.
    for (SetFile& f : set) f.unproven = !present(f.fresh) && !present(f.kept);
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
        if (present(r) && !recover(r, true)) return 0;  // (both folders may be one)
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
    if (present(record) && !recover(record, false)) {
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
