// First-match name indexes for the lookups that answer with the first entry of a table whose name
// equals the asked one ignoring letter case (find_spr, getnum4tile, getnum4tilelink, the _slow
// lookups). Two names are equal ignoring case exactly when their bytes, each mapped through
// tolower as istricmp maps them, are the same; the index is a hash table of that folded form
// holding, for each name, the lowest entry number that has it, so a lookup costs one probe and
// answers as the linear search did.
//
// An index is built on first use and again whenever its table moves or changes size, after
// Lookups_Changed(), and when an entry it found has been given another name since.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace resources_detail {

extern unsigned lookups_generation;

uint32_t folded_hash(const char* s);
bool same_name(const char* a, const char* b);  // equal ignoring case (istricmp)

class NameIndex {
public:
    // The first entry from `first` to count - 1 whose name (name_of(i), null for none) equals name
    // ignoring case; -1 when there is none.
    template <typename NameOf>
    int find(const void* table, int first, int count, NameOf name_of, const char* name) {
        if (!name || !table || count <= first) return -1;
        if (table != table_ || count != count_ || first != first_ || generation_ != lookups_generation)
            build(table, first, count, name_of);
        uint32_t h = folded_hash(name);
        for (int attempt = 0; attempt < 2; attempt++) {
            bool stale = false;
            for (size_t i = h & mask_; slots_[i].entry >= 0; i = (i + 1) & mask_) {
                const Slot& s = slots_[i];
                if (s.hash != h) continue;
                const char* now = name_of(s.entry);
                if (now != s.name) {
                    stale = true;
                    break;
                }
                if (same_name(now, name)) return s.entry;
            }
            if (!stale) return -1;
            build(table, first, count, name_of);
        }
        return -1;
    }

private:
    struct Slot {
        int32_t entry;     // -1: free
        uint32_t hash;
        const char* name;  // the entry's name when the index was built
    };

    template <typename NameOf>
    void build(const void* table, int first, int count, NameOf name_of) {
        size_t size = 16;
        while (size < 2 * (size_t)(count - first)) size *= 2;
        slots_.assign(size, Slot{-1, 0, nullptr});
        mask_ = size - 1;
        for (int e = first; e < count; e++) {
            const char* n = name_of(e);
            if (!n) continue;  // an entry without a name is never found
            uint32_t h = folded_hash(n);
            size_t i = h & mask_;
            bool taken = false;  // an earlier entry has this name: it stays the answer
            for (; slots_[i].entry >= 0 && !taken; i = (i + 1) & mask_)
                taken = slots_[i].hash == h && same_name(slots_[i].name, n);
            if (!taken) slots_[i] = Slot{e, h, n};
        }
        table_ = table;
        first_ = first;
        count_ = count;
        generation_ = lookups_generation;
    }

    const void* table_ = nullptr;
    int first_ = 0, count_ = -1;
    unsigned generation_ = 0;
    std::vector<Slot> slots_;
    size_t mask_ = 0;
};

}  // namespace resources_detail
