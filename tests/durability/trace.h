// A recording of a program's file calls (trace_shim.c) read back, and a model of one folder on a
// disk that loses power: what a file holds once written and once synced, which names its folder
// holds and which of them are on the disk, so that every state a power cut can leave after any
// call can be built.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace trace {

struct Op {
    long long us = 0;
    std::string call;        // open write fsync fdatasync close ftruncate truncate rename link unlink mkdir rmdir
    int fd = -1;
    int flags = 0;
    long long offset = 0;    // write: where; (f)truncate: the length
    std::string path, path2;
    std::string data;        // write: the bytes
};

// The lines of a recording; a line that cannot be read is reported in *error.
std::vector<Op> read_log(const std::string& text, std::string* error);

std::string dir_of(const std::string& path);
std::string base_of(const std::string& path);
bool ends_with(const std::string& s, const std::string& tail);

// The files of a folder by name.
using Files = std::map<std::string, std::string>;

// A change to a folder's names that is not on the disk until the folder is synced.
struct DirOp {
    enum Kind { Create, Rename, Link, Unlink } kind;
    std::string a, b;   // names in the folder
    int inode = -1;     // Create: the new file
};

// The folder `dir` as a disk holds it, replayed call by call. Only names that `tracked` accepts
// count (the map files of a project); every other name is ignored.
class Disk {
public:
    Disk(const std::string& dir, const Files& initial, bool (*tracked)(const std::string& name));

    void apply(const Op& op);

    // The names and bytes as the program sees them now.
    Files now() const;
    // What is surely on the disk: the synced names with their synced bytes.
    Files durable() const;
    // Every state a power cut now can leave (no duplicates): the folder's unsynced changes all
    // lost, all kept, each one alone lost and the first n kept; with each of those, the bytes not
    // synced lost, kept, cut to half, and lost for one file alone.
    std::vector<Files> cut_states() const;

    const std::vector<DirOp>& pending() const { return pending_; }

private:
    struct Inode {
        std::string now, synced;
    };
    std::string dir_;
    bool (*tracked_)(const std::string&);
    std::vector<Inode> inodes_;
    std::map<std::string, int> names_, synced_names_;
    std::vector<DirOp> pending_;
    std::map<int, int> fds_;   // descriptor -> inode (-2: the folder itself)

    bool mine(const std::string& path) const;
    std::map<std::string, int> names_after(const std::vector<bool>& keep) const;
};

// True for names that end like what a save under way leaves: ".new", ".prev", ".saving", ".tmp".
bool leftover(const std::string& name);

}  // namespace trace
