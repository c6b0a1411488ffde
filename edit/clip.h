// A piece of map taken with all its layers: the clipboard (Ctrl+C, Ctrl+X, Ctrl+V), which lasts
// between maps and between runs in a file of the per-user directory, and the stamps, pieces saved
// under a name in the project's folder "stamps/". Both are a Clip, and both files have the one
// format below.
//
// A Clip is a rectangle of w x h squares: the tile, roof and light of each square, and the
// objects standing on its squares with everything the object file keeps of them (their contents,
// names, statistics, behaviours, schedules, tags) and the references between them. A reference to
// an object that is not in the piece is kept as the place of that object on the map it was taken
// from (its square and its place in the chains down to it): pasted into that same map (same
// project, same map number) it points to the object found there again, if it is still there and
// of the same type; pasted into another map it is dropped, with a line in the boot log.
//
// The file format ("text and binary"): text lines ending in a line feed, with the three grids as
// binary blocks, each right after its own line, which gives its length in bytes:
//
//     KOB STAMP 1
//     size <w> <h>                   1 to 8192 each, w x h at most 2^28
//     from <map> <project>           where it was taken (the project's name is the rest of the line)
//     tiles <2 w h>                  then the tiles: 16-bit little-endian numbers, row by row from
//                                    the top, each row from the left, then a line feed
//     roof <w h>                     then one byte a square (0: none), then a line feed
//     lights <w h>                   the same for the light maps
//     objects <n> <m>                n objects, m places of objects outside the piece
//     outside <type> at <x> <y> path <i>[.<i>...]      m lines: the k-th is "@k"; <i> is the
//                                    index (from 0) in the square's chain, then in each pocket
//     object <k>                     n objects numbered 1 to n in order, each an object block of
//         type <template>            the object file (mapfiles/mapfiles.h) or a decoration line;
//         at <x> <y>                 "at" is the square in the piece (0 .. w-1, 0 .. h-1), or
//         inside <j>                 "inside j" names its container, an earlier object block;
//         ...                        the keys of the object file (curdir, z, name, tag, activity,
//                                    labels->location, light, stats->..., funcs->...); references
//                                    ("target", "enemy", "stats->owner" and a schedule's last
//                                    word) are 0 for none, j for object j, @k for outside k
//     decorative <template> at <x> <y>   a decoration kept as one line (it takes the next number)
//     end
//
// A file that does not follow the format exactly (a number out of its range, a block shorter than
// its line says, a key the object file lacks, a reference to nothing, anything after "end") is
// refused whole, with the reason; nothing is read from it.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct OBJECT;

// A reference of an object of the piece.
enum { CR_NONE = 0, CR_INSIDE = 1, CR_OUTSIDE = 2 };
struct ClipRef {
    int kind = CR_NONE;
    int index = 0;  // CR_INSIDE: the index in Clip::objects; CR_OUTSIDE: in Clip::outside
    bool operator==(const ClipRef& o) const { return kind == o.kind && index == o.index; }
};

// An object outside the piece that an object of it refers to: where it was on its map.
struct ClipOutside {
    std::string type;
    int x = 0, y = 0;       // its square (or its outermost container's), on that map
    std::vector<int> path;  // the index in the square's chain, then in each pocket down to it
    bool operator==(const ClipOutside& o) const {
        return type == o.type && x == o.x && y == o.y && path == o.path;
    }
};

struct ClipSchedule {
    int hour = 0, minute = 0;
    std::string function;  // "-" for none
    ClipRef target;
    bool operator==(const ClipSchedule& o) const {
        return hour == o.hour && minute == o.minute && function == o.function && target == o.target;
    }
};

struct ClipObject {
    std::string type;
    bool decorative = false;  // a decoration line: its type and square only
    int parent = -1;          // the index of its container (an earlier object), or -1: on (x, y)
    int x = 0, y = 0;         // its square in the piece
    // The other keys of the object file as they are written ("curdir" "1", "name" "Captain
    // Rolf", "stats->hp" "40"), in order.
    std::vector<std::pair<std::string, std::string>> keys;
    ClipRef target, enemy, owner;
    std::vector<ClipSchedule> schedule;
    bool operator==(const ClipObject& o) const {
        return type == o.type && decorative == o.decorative && parent == o.parent && x == o.x && y == o.y &&
               keys == o.keys && target == o.target && enemy == o.enemy && owner == o.owner &&
               schedule == o.schedule;
    }
};

struct Clip {
    int w = 0, h = 0;
    std::vector<uint16_t> tiles;       // w x h, row by row
    std::vector<unsigned char> roof;   // w x h
    std::vector<unsigned char> light;  // w x h
    std::vector<ClipObject> objects;   // each container before its contents, in pocket order
    std::vector<ClipOutside> outside;
    int map = 0;                       // where it was taken
    std::string project;
    bool empty() const { return w <= 0 || h <= 0; }
    bool operator==(const Clip& o) const {
        return w == o.w && h == o.h && tiles == o.tiles && roof == o.roof && light == o.light &&
               objects == o.objects && outside == o.outside && map == o.map && project == o.project;
    }
};

// ---------------------------------------------------------------- taking and pasting

// The piece of the open map at the rectangle (clipped to the map): its three grids and the
// objects on it: the objects given (standing on squares of the map), or, with null, every object
// standing on a square of the rectangle. The rectangle grows to hold every object given.
// Changes nothing. False when nothing of the rectangle is on the map.
bool CL_Take(Clip* clip, int x, int y, int w, int h, const std::vector<OBJECT*>* objects);

// Pastes the layers (MC_TILES, MC_ROOF, MC_LIGHTS, MC_OBJECTS bits) of the piece with its
// top-left square on (x, y): what lies past the map's edge is left out (an object whose square
// does, with its contents), tile numbers the tile table lacks (other than RANDOM) too. Pasted
// objects are new objects; a tag that would repeat a tag already on the map is cleared, with a
// line in the boot log, and so is every reference that cannot be kept. One undo step; returns the
// number of objects pasted (contents included).
int CL_Paste(const Clip& clip, int x, int y, unsigned layers);

// ---------------------------------------------------------------- the file format

std::string CL_Write(const Clip& clip);
// Reads the bytes of a file into *clip; false (and *clip untouched) when they do not follow the
// format, with the reason in *why ("line 7: ...").
bool CL_Read(const std::string& bytes, Clip* clip, std::string* why);

// ---------------------------------------------------------------- the clipboard

// The clipboard's file: "<home>clipboard/<project>.stamp" (one per project, the project's name
// made a file name as for the image cache).
std::string CB_Path();
// The piece becomes the clipboard, and its file is written safely (a new file beside it, synced,
// then renamed over it; never through a symbolic link). False when the file could not be written
// (the clipboard of this run still holds the piece), with the reason in *why.
bool CB_Set(const Clip& clip, std::string* why);
// The clipboard: the file when it changed since this run last read or wrote it (another run wrote
// it, or this run starts), else what this run holds. Null when it is empty. A file that cannot be
// read is reported once in the boot log, and this run's clipboard is used.
const Clip* CB_Get();
// This run's clipboard forgotten (tests: a new run).
void cb_reset();

// ---------------------------------------------------------------- stamps

// A stamp's name: 1 to 40 letters, digits, "-" and "_".
bool ST_NameOk(const std::string& name);
// "<project's folder>stamps/<name>.stamp".
std::string ST_Path(const std::string& name);
// 1 when a stamp of that name exists.
int ST_Exists(const std::string& name);
// Saves the piece as the stamp (the folder made when missing; written as safely as the
// clipboard). False with the reason in *why.
bool ST_Save(const std::string& name, const Clip& clip, std::string* why);
// Reads the stamp; false with the reason in *why (a file that is not a stamp, or a link).
bool ST_Load(const std::string& name, Clip* clip, std::string* why);
// The names of the stamps of the project's folder, sorted.
std::vector<std::string> ST_List();

// Writes the bytes to `path` as the clipboard and the stamps are written: "<path>.<pid>.tmp"
// made new (never through a link), written, synced and renamed over `path`, the folder synced.
// 0, or the reason (an errno value); on failure `path` is as it was and no temporary file is left.
int CL_WriteFile(const std::string& path, const std::string& bytes);
