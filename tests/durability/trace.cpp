/*
 * Turns a text log of file calls into Op records and replays them on an in-memory model of one
 * folder, to work out what could survive a power cut. The operations from read_log() go to
 * Disk::apply() in recorded order, since each one acts on the descriptors and names left by those
 * before it. Names and descriptors lead to indices in inodes_, which only grows, so a file stays
 * reachable for a descriptor or a synced name after its current name is gone. cut_states() then
 * combines subsets of the unsynced name changes with variants of the unsynced bytes.
 */
#include "tests/durability/trace.h"

#include <fcntl.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>

namespace trace {

namespace {

// Takes lowercase digits only, the form that wrote() in the shim emits; the -1 for any other
// character makes read_log() reject the line.
int hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

}  // namespace

// "/p/a.map" gives "/p"; a bare name and a file directly under "/" both give "".
std::string dir_of(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? "" : path.substr(0, slash);
}

std::string base_of(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool ends_with(const std::string& s, const std::string& tail) {
    // The size test must come first: the sizes are unsigned, so for a name shorter than the tail
    // the subtraction would wrap around.
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

bool leftover(const std::string& name) {
    for (const char* tail : {".new", ".prev", ".saving", ".tmp"})
        if (ends_with(name, tail)) return true;
    return false;
}

std::vector<Op> read_log(const std::string& text, std::string* error) {
    std::vector<Op> ops;
    std::istringstream in(text);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        number++;
        std::istringstream words(line);
        Op op;
        words >> op.us >> op.call;
        bool ok = !words.fail();
        if (op.call == "open") {
            ok = ok && (words >> op.fd >> op.flags >> op.path);
        } else if (op.call == "write") {
            std::string bytes;
            // Each byte is two digits, so an odd count means a damaged line.
            ok = ok && (words >> op.fd >> op.offset >> bytes) && bytes.size() % 2 == 0;
            for (size_t i = 0; ok && i < bytes.size(); i += 2) {
                int hi = hex(bytes[i]), lo = hex(bytes[i + 1]);
                ok = hi >= 0 && lo >= 0;
                // The digits "4b" give 4 and 11, so 4 << 4 | 11 = 75. After a bad digit the value
                // added here does not matter, as the whole operation is dropped below.
                op.data += (char)(hi << 4 | lo);
            }
        } else if (op.call == "fsync" || op.call == "fdatasync" || op.call == "close") {
            ok = ok && (words >> op.fd);
        } else if (op.call == "ftruncate") {
            ok = ok && (words >> op.fd >> op.offset);
        } else if (op.call == "truncate") {
            ok = ok && (words >> op.path >> op.offset);
        } else if (op.call == "rename" || op.call == "link") {
            ok = ok && (words >> op.path >> op.path2);
        } else if (op.call == "unlink" || op.call == "mkdir" || op.call == "rmdir") {
            ok = ok && (words >> op.path);
        } else {
            ok = false;
        }
        if (!ok) {
            // Only the first bad line is reported, and only if the caller's string is still empty;
            // later bad lines are skipped and the good ones are still returned.
            if (error && error->empty()) *error = "line " + std::to_string(number) + " cannot be read: " + line.substr(0, 200);
            continue;
        }
        ops.push_back(op);
    }
    return ops;
}

Disk::Disk(const std::string& dir, const Files& initial, bool (*tracked)(const std::string&))
    : dir_(dir), tracked_(tracked) {
    for (const auto& [name, bytes] : initial) {
        if (!tracked_(name)) continue;
        // The initial files count as fully synced: the bytes match in both copies and the name
        // stands in both maps.
        inodes_.push_back({bytes, bytes});
        names_[name] = synced_names_[name] = (int)inodes_.size() - 1;
    }
}

bool Disk::mine(const std::string& path) const { return dir_of(path) == dir_ && tracked_(base_of(path)); }

void Disk::apply(const Op& op) {
    if (op.call == "open") {
        // The system reuses descriptor numbers, so the old entry goes even when the new path is
        // not tracked; otherwise writes to the new file would land in the old one.
        fds_.erase(op.fd);
        if (op.path == dir_) {
            fds_[op.fd] = -2;
            return;
        }
        if (!mine(op.path)) return;
        std::string name = base_of(op.path);
        auto it = names_.find(name);
        int inode;
        if (it == names_.end()) {
            // An open without O_CREAT of a name the model does not hold is ignored, and so are
            // later calls on that descriptor.
            if (!(op.flags & O_CREAT)) return;
            inodes_.push_back({});
            inode = (int)inodes_.size() - 1;
            names_[name] = inode;
            pending_.push_back({DirOp::Create, name, "", inode});
        } else {
            inode = it->second;
        }
        // Only the current bytes are cleared. The synced copy keeps the old content, which a power
        // cut may bring back until the file is synced.
        if (op.flags & O_TRUNC) inodes_[inode].now.clear();
        fds_[op.fd] = inode;
    } else if (op.call == "write" || op.call == "ftruncate" || op.call == "fsync" || op.call == "fdatasync" ||
               op.call == "close") {
        auto it = fds_.find(op.fd);
        if (it == fds_.end()) return;
        if (op.call == "close") {
            fds_.erase(it);
            return;
        }
        if (it->second == -2) {
            if (op.call == "fsync" || op.call == "fdatasync") {
                // Syncing the folder makes its names durable but touches no file's bytes. pending_
                // is counted from synced_names_, so the two must change together.
                synced_names_ = names_;
                pending_.clear();
            }
            return;
        }
        Inode& f = inodes_[it->second];
        if (op.call == "write") {
            size_t end = (size_t)op.offset + op.data.size();
            // Writing past the end fills the gap with zeros: 2 bytes at offset 5 of a 3-byte file
            // give 7 bytes, with bytes 3 and 4 zero.
            if (f.now.size() < end) f.now.resize(end, '\0');
            f.now.replace((size_t)op.offset, op.data.size(), op.data);
        } else if (op.call == "ftruncate") {
            f.now.resize((size_t)op.offset, '\0');
        } else {
            // This saves the bytes only; a newly created name stays pending until the folder is
            // synced too.
            f.synced = f.now;
        }
    } else if (op.call == "truncate") {
        if (!mine(op.path)) return;
        auto it = names_.find(base_of(op.path));
        if (it != names_.end()) inodes_[it->second].now.resize((size_t)op.offset, '\0');
    } else if (op.call == "rename" || op.call == "link") {
        bool from = mine(op.path), to = mine(op.path2);
        if (!from && !to) return;
        std::string a = base_of(op.path), b = base_of(op.path2);
        if (from && to) {
            auto it = names_.find(a);
            if (it == names_.end()) return;
            // Read before the erase below, which invalidates the iterator.
            int inode = it->second;
            if (op.call == "rename") names_.erase(it);
            // A file that b named before keeps its inode, because synced_names_ may still point to
            // it.
            names_[b] = inode;
            pending_.push_back({op.call == "rename" ? DirOp::Rename : DirOp::Link, a, b, inode});
        } else if (from && op.call == "rename") {
            // A rename to an untracked name or another folder is, for this folder, a removal.
            names_.erase(a);
            pending_.push_back({DirOp::Unlink, a, "", -1});
        }
    } else if (op.call == "unlink") {
        if (!mine(op.path)) return;
        std::string a = base_of(op.path);
        if (names_.erase(a)) pending_.push_back({DirOp::Unlink, a, "", -1});
    }
}

Files Disk::now() const {
    Files f;
    for (const auto& [name, inode] : names_) f[name] = inodes_[inode].now;
    return f;
}

Files Disk::durable() const {
    Files f;
    for (const auto& [name, inode] : synced_names_) f[name] = inodes_[inode].synced;
    return f;
}

// Starts from the synced names and replays, in order, the pending changes whose flag in keep is
// set; keep needs one flag per pending change. With Create a.new and Rename a.new to a pending,
// keeping only the rename changes nothing: a.new is missing, so a stays the old file.
std::map<std::string, int> Disk::names_after(const std::vector<bool>& keep) const {
    std::map<std::string, int> names = synced_names_;
    for (size_t i = 0; i < pending_.size(); i++) {
        if (!keep[i]) continue;
        const DirOp& d = pending_[i];
        switch (d.kind) {
            case DirOp::Create:
                names[d.a] = d.inode;
                break;
            case DirOp::Rename:
            case DirOp::Link: {
                // Without its source on the disk this change cannot have reached it either.
                auto it = names.find(d.a);
                // The inode is compared as well, since with an earlier change lost the source name
                // can stand for a different file.
                if (it == names.end() || it->second != d.inode) break;
                names[d.b] = d.inode;
                if (d.kind == DirOp::Rename) names.erase(d.a);
                break;
            }
            case DirOp::Unlink:
                names.erase(d.a);
                break;
        }
    }
    return names;
}

std::vector<Files> Disk::cut_states() const {
    size_t n = pending_.size();
    std::vector<std::vector<bool>> keeps;
    // With two pending changes the flags tried are 00 and 11, then 01 and 00 for j = 0, then 10
    // and 10 for j = 1. The repeats do no harm, as seen drops equal states.
    keeps.push_back(std::vector<bool>(n, false));
    keeps.push_back(std::vector<bool>(n, true));
    for (size_t j = 0; j < n; j++) {
        std::vector<bool> all_but(n, true), first(n, false);
        all_but[j] = false;
        for (size_t i = 0; i < j; i++) first[i] = true;
        keeps.push_back(all_but);
        keeps.push_back(first);
    }
    // The files whose bytes are not all synced.
    std::vector<int> dirty;
    for (size_t i = 0; i < inodes_.size(); i++)
        if (inodes_[i].now != inodes_[i].synced) dirty.push_back((int)i);
    enum { Lost, Kept, Half, OneLost };
    std::vector<std::pair<int, int>> data;   // (kind, the file for OneLost)
    data.push_back({Kept, -1});
    if (!dirty.empty()) {
        data.push_back({Lost, -1});
        data.push_back({Half, -1});
        // With a single dirty file, losing that one alone is the same as Lost.
        if (dirty.size() > 1)
            for (int i : dirty) data.push_back({OneLost, i});
    }
    std::set<Files> seen;
    std::vector<Files> out;
    for (const auto& keep : keeps) {
        std::map<std::string, int> names = names_after(keep);
        for (const auto& [kind, which] : data) {
            Files f;
            for (const auto& [name, inode] : names) {
                const Inode& node = inodes_[inode];
                bool unsynced = node.now != node.synced;
                std::string bytes = node.now;
                if (unsynced && (kind == Lost || (kind == OneLost && which == inode))) bytes = node.synced;
                // Half is taken of the current bytes, not of the unsynced part: 5 bytes leave the
                // first 2.
                if (unsynced && kind == Half) bytes = node.now.substr(0, node.now.size() / 2);
                f[name] = bytes;
            }
            // Different choices often give the same folder, for instance when a dirty file has no
            // name left, so only the first of equal states is returned.
            if (seen.insert(f).second) out.push_back(f);
        }
    }
    return out;
}

}  // namespace trace
