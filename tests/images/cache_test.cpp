// The image cache: the file it writes, when it is trusted and when the picture is decoded again,
// damaged cache files, names that must not be cached, and the loader's panics.
#include "tests/images/img_fixture.h"
#include "resources/img_internal.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

#include <cstring>

namespace {

// Runs the image cache through its public loader: project pictures are written to a scratch
// directory, loaded with load_cached_sprite and compared byte for byte with a direct decode and
// with the cache file left on disk. The fixture and the loader share the globals ifile_prefix,
// imgcachedir and the colour depth, so these must be set before the first load. Age is controlled
// by setting time stamps explicitly instead of waiting. Separate tests call the path builder, the
// run-length check and the size limit directly, without a project on disk.
std::vector<uint8_t> le32(int32_t v) {
    return {(uint8_t)v, (uint8_t)(v >> 8), (uint8_t)(v >> 16), (uint8_t)(v >> 24)};
}

// Builds the exact bytes expected in a cache file, so one comparison covers sprite and entry
// alike. Size is at offset 0, depth at 4, width at 8, height at 12, the run-length data starts at
// 16 and the corner colour takes the last four bytes: size + 20 bytes in all.
std::vector<uint8_t> sprite_bytes(const RLE_SPRITE* s, int corner) {
    std::vector<uint8_t> out;
    for (int32_t v : {s->size, s->color_depth, s->w, s->h}) {
        std::vector<uint8_t> b = le32(v);
        out.insert(out.end(), b.begin(), b.end());
    }
    const uint8_t* d = reinterpret_cast<const uint8_t*>(s->dat);
    out.insert(out.end(), d, d + s->size);
    std::vector<uint8_t> b = le32(corner);
    out.insert(out.end(), b.begin(), b.end());
    return out;
}

// A CEL whose pixels depend on seed; corner_index picks the top-left pixel's index.
std::vector<uint8_t> picture(int w, int h, int seed, int corner_index) {
    uint8_t pal[768];
    for (int i = 0; i < 768; i++) pal[i] = (i * 7 + seed) & 63;
    std::vector<uint8_t> index(w * h);
    // Index 0 is transparent and the others fall in 1..200. With seed 1 the factor is 4, so every
    // fifth pixel is transparent; with seeds 2 and 7 the factor is a multiple of 5, so the whole
    // picture is transparent except for the corner set below.
    for (int i = 0; i < w * h; i++) index[i] = (i * (seed + 3)) % 5 == 0 ? 0 : (uint8_t)(1 + (i + seed) % 200);
    index[0] = (uint8_t)corner_index;
    return imgenc::cel(w, h, index.data(), pal);
}

// A failed ASSERT here leaves only this helper, not the test that called it.
void set_mtime(const std::string& path, time_t t) {
    utimbuf u{t, t};
    ASSERT_EQ(utime(path.c_str(), &u), 0) << path;
}

// Gives whole seconds, the same resolution set_mtime writes, and 0 for a file that does not exist.
time_t mtime(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? st.st_mtime : 0;
}

// Owns the sprite, so it is freed even when an ASSERT leaves the test early. A null sprite is
// allowed; a copy would destroy the same sprite twice.
struct SpriteHolder {
    RLE_SPRITE* s;
    explicit SpriteHolder(RLE_SPRITE* sprite) : s(sprite) {}
    ~SpriteHolder() {
        if (s) destroy_rle_sprite(s);
    }
};

class ImageCache : public ImageTest {
protected:
    void SetUp() override {
        ImageTest::SetUp();
        prefix = dir + "/proj/";
        mkdir(prefix.c_str(), 0700);
        // Points into prefix's own buffer, so prefix must not be changed while a test runs.
        ifile_prefix = const_cast<char*>(prefix.c_str());
        // The depth is part of the directory name, as in proj.16, so the base SetUp has to come
        // first. The directory is only named here; creating it is left to the loader.
        cachedir = dir + "/cache/proj." + std::to_string(kob_bpp) + "/";
        snprintf(imgcachedir, sizeof imgcachedir, "%s", cachedir.c_str());
    }
    void TearDown() override {
        ifile_prefix = nullptr;
        ImageTest::TearDown();
    }
    // Creates the parent directories too, so nested names work. Rewriting a file gives it the
    // current time, so a test that needs a certain age must call set_mtime afterwards.
    void put(const std::string& name, const std::vector<uint8_t>& data) {
        run_command("mkdir -p \"$(dirname '" + prefix + name + "')\"");
        write_bytes(prefix + name, data);
    }
    // The sprite as decoded straight from the project's file, with its corner colour.
    std::vector<uint8_t> decoded(const std::string& name) {
        // The full path goes straight to the decoder, so no cache entry is read or written and the
        // result can serve as the reference.
        BITMAP* b = iload_bitmap((prefix + name).c_str());
        RLE_SPRITE* s = get_rle_sprite(b);
        std::vector<uint8_t> out = sprite_bytes(s, getpixel(b, 0, 0));
        destroy_rle_sprite(s);
        destroy_bitmap(b);
        return out;
    }
    std::vector<uint8_t> load(const char* name, int* corner_out = nullptr) {
        // An unlikely value that ends up in the returned bytes if the loader fails to set the
        // corner, so the comparison in the test then fails.
        int corner = -12345;
        SpriteHolder s(load_cached_sprite(name, &corner));
        EXPECT_NE(s.s, nullptr);
        if (corner_out) *corner_out = corner;
        return s.s ? sprite_bytes(s.s, corner) : std::vector<uint8_t>();
    }
    // Returns sorted relative paths, one per line. If the directory is missing, cd fails, find
    // does not run and the result is empty.
    std::string files_under(const std::string& d) {
        std::string list;
        FILE* p = popen(("cd '" + d + "' && find . -type f | sort").c_str(), "r");
        char line[2048];
        while (p && fgets(line, sizeof line, p)) list += line;
        if (p) pclose(p);
        return list;
    }
    std::string prefix, cachedir;
};

TEST_P(ImageCache, WritesTheCacheFileAndTrustsItUntilTheSourceIsNewer) {
    put("sprites/hero.cel", picture(9, 5, 1, 3));
    std::vector<uint8_t> first = decoded("sprites/hero.cel");
    int corner = 0;
    // Backslash and capitals must lead to the same project file and the same entry as
    // sprites/hero.cel.
    EXPECT_EQ(load("Sprites\\Hero.CEL", &corner), first);
    EXPECT_NE(corner, kob_transparent);
    const std::string entry = cachedir + "sprites/hero.cel";
    ASSERT_EQ(read_bytes(entry), first) << "cache file at " << entry;

    // A different picture with an older time stamp than the cache entry: the cache is used.
    put("sprites/hero.cel", picture(9, 5, 2, 0));
    std::vector<uint8_t> second = decoded("sprites/hero.cel");
    // Without this check, two equal pictures would let the stale and fresh cases below pass for
    // the wrong reason.
    ASSERT_NE(second, first);
    set_mtime(prefix + "sprites/hero.cel", mtime(entry) - 100);
    EXPECT_EQ(load("sprites/hero.cel"), first);

    // Same second as the cache entry: still current.
    set_mtime(prefix + "sprites/hero.cel", mtime(entry));
    EXPECT_EQ(load("sprites/hero.cel"), first);

    // Touched after the cache entry was written: decoded again, and the entry replaced.
    set_mtime(prefix + "sprites/hero.cel", mtime(entry) + 100);
    EXPECT_EQ(load("sprites/hero.cel", &corner), second);
    EXPECT_EQ(corner, kob_transparent);
    EXPECT_EQ(read_bytes(entry), second);
}

// With a copy of the same name in the current directory as well, the project's copy is the one
// decoded, so its time decides whether the cache is current.
TEST_P(ImageCache, IsJudgedByTheProjectsCopyWhenTheCurrentDirectoryHasOneToo) {
    // Restores the working directory when the test ends, also after a failed ASSERT, and before
    // TearDown runs. EXPECT is used because ASSERT cannot be used in constructors and destructors.
    struct Cwd {
        char saved[2048];
        Cwd() { EXPECT_NE(getcwd(saved, sizeof saved), nullptr); }
        ~Cwd() { EXPECT_EQ(chdir(saved), 0); }
    } cwd;
    ASSERT_EQ(chdir(dir.c_str()), 0);
    mkdir((dir + "/sprites").c_str(), 0700);
    write_bytes(dir + "/sprites/twin.cel", picture(7, 3, 4, 1));
    put("sprites/twin.cel", picture(7, 3, 5, 2));
    std::vector<uint8_t> first = decoded("sprites/twin.cel");
    EXPECT_EQ(load("sprites/twin.cel"), first);
    const std::string entry = cachedir + "sprites/twin.cel";
    set_mtime(dir + "/sprites/twin.cel", mtime(entry) - 100);

    put("sprites/twin.cel", picture(8, 3, 6, 3));
    std::vector<uint8_t> edited = decoded("sprites/twin.cel");
    ASSERT_NE(edited, first);
    // With the entry written at T, the current directory's copy is at T - 100 and the project's at
    // T + 100. Judged by the wrong copy, the entry would look current and the load would return
    // the old picture.
    set_mtime(prefix + "sprites/twin.cel", mtime(entry) + 100);
    EXPECT_EQ(load("sprites/twin.cel"), edited);
    EXPECT_EQ(read_bytes(entry), edited);
}

TEST_P(ImageCache, RebuildsADeletedCacheTreeInOneLoad) {
    put("a/b/c/deep.cel", picture(4, 4, 5, 1));
    put("top.cel", picture(3, 2, 6, 2));
    load("a/b/c/deep.cel");
    // Removes the parent of the cache directory as well, so the next load has to create every
    // level down to a/b/c by itself.
    remove_tree(dir + "/cache");
    load("a/b/c/deep.cel");
    load("top.cel");
    EXPECT_EQ(files_under(cachedir), "./a/b/c/deep.cel\n./top.cel\n");
    EXPECT_EQ(read_bytes(cachedir + "a/b/c/deep.cel"), decoded("a/b/c/deep.cel"));
}

TEST_P(ImageCache, ACacheFileOfAnotherDepthIsNotUsed) {
    put("x.cel", picture(6, 6, 3, 4));
    load("x.cel");
    int other = kob_bpp == 32 ? 16 : 32;
    img_set_depth(other);  // same cache directory on purpose
    SpriteHolder s(load_cached_sprite("x.cel", nullptr));
    ASSERT_NE(s.s, nullptr);
    EXPECT_EQ(s.s->color_depth, other);
    // decoded now works at the new depth, so equality shows that the old entry was replaced and
    // not just passed over.
    EXPECT_EQ(read_bytes(cachedir + "x.cel"), decoded("x.cel"));
}

INSTANTIATE_TEST_SUITE_P(Depths, ImageCache, ::testing::ValuesIn(kDepths));

// ---------------------------------------------------------------- damaged cache files

class DamagedCache : public ImageCache {};

TEST_P(DamagedCache, IsDecodedAgainFromTheSourceAndRewritten) {
    put("s.cel", picture(13, 4, 7, 9));
    std::vector<uint8_t> good = load("s.cel");
    const std::string entry = cachedir + "s.cel";
    ASSERT_EQ(read_bytes(entry), good);
    // Bytes per run-length unit: 1 at 8 bits, 2 at 15 and 16, 4 above that.
    int unit = kob_bpp == 8 ? 1 : kob_bpp <= 16 ? 2 : 4;
    // Overwrites bytes in a copy of the good entry; at plus the patch must stay within it. Offsets
    // follow sprite_bytes: writing good.size() at 0 claims 20 bytes too many, and 14 at 8 is one
    // more than the real width of 13. Depths 15 and 16 share a unit size, so there only the depth
    // field betrays the change.
    auto patched = [&](size_t at, std::vector<uint8_t> b) {
        std::vector<uint8_t> d = good;
        memcpy(&d[at], b.data(), b.size());
        return d;
    };
    struct Damage {
        const char* label;
        std::vector<uint8_t> bytes;
    } damages[] = {
        {"empty file", {}},
        {"header only", std::vector<uint8_t>(good.begin(), good.begin() + 16)},
        {"last byte missing", std::vector<uint8_t>(good.begin(), good.end() - 1)},
        {"byte appended", [&] { auto d = good; d.push_back(0); return d; }()},
        {"size zero", patched(0, le32(0))},
        {"size negative", patched(0, le32(-4))},
        {"size larger", patched(0, le32((int32_t)good.size()))},
        {"other depth", patched(4, le32(kob_bpp == 15 ? 16 : 15))},
        {"wider", patched(8, le32(14))},
        {"taller", patched(12, le32(5))},
        {"zero width", patched(8, le32(0))},
        {"first run longer", patched(16, kob_bpp == 8 ? std::vector<uint8_t>{0x7f} : le32(0x7f))},
        {"first run zero", patched(16, std::vector<uint8_t>(unit, 0))},
        {"corner changed", patched(good.size() - 4, le32(0x123))},
    };
    for (const Damage& d : damages) {
        write_bytes(entry, d.bytes);
        // Makes the entry newer than its source, so that only the damage can cause a new decode.
        set_mtime(entry, mtime(prefix + "s.cel") + 100);
        EXPECT_EQ(load("s.cel"), good) << d.label;
        EXPECT_EQ(read_bytes(entry), good) << d.label;
        // Read directly, the damaged file is refused.
        write_bytes(entry, d.bytes);
        // The load above has repaired the entry, which is why the damage is written again before
        // this read.
        EXPECT_EQ(load_rle_sprite(entry.c_str(), nullptr), nullptr) << d.label;
    }
    EXPECT_EQ(load_rle_sprite((cachedir + "missing.cel").c_str(), nullptr), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Depths, DamagedCache, ::testing::ValuesIn(kDepths));

// ---------------------------------------------------------------- names and failures

class CacheNames : public ImageCache {};

TEST(CachePath, StaysInsideTheCacheDirectory) {
    // The doubled slash must come through unchanged in the expected paths.
    snprintf(imgcachedir, sizeof imgcachedir, "/home/u/.kob//cache/demo.16/");
    struct Case {
        const char* name;
        const char* path;  // null: not cached
    } cases[] = {
        {"sprites/hero.cel", "/home/u/.kob//cache/demo.16/sprites/hero.cel"},
        {"a..b.cel", "/home/u/.kob//cache/demo.16/a..b.cel"},
        {"..a/b.cel", "/home/u/.kob//cache/demo.16/..a/b.cel"},
        {"../x.cel", nullptr},
        {"a/../../x.cel", nullptr},
        {"a/..", nullptr},
        {"..", nullptr},
        {"/etc/x.cel", nullptr},
        {"", nullptr},
    };
    for (const Case& c : cases) {
        // Starts with junk to show that a refused name leaves an empty string, not the old
        // contents.
        char out[1024] = "junk";
        int ok = img_cachepath(c.name, out);
        EXPECT_EQ(ok != 0, c.path != nullptr) << c.name;
        EXPECT_STREQ(out, c.path ? c.path : "") << c.name;
    }
    // The directory takes 28 characters, so 1000 more give 1028, too many for the 1024-byte
    // buffer.
    std::string longname(1000, 'a');
    char out[1024];
    EXPECT_EQ(img_cachepath(longname.c_str(), out), 0);
    // An empty cache directory turns caching off, even for a name accepted above.
    imgcachedir[0] = 0;
    EXPECT_EQ(img_cachepath("sprites/hero.cel", out), 0);
}

TEST_P(CacheNames, NamesOutsideTheProjectAreLoadedButNotCached) {
    write_bytes(dir + "/outside.cel", picture(5, 5, 8, 1));
    mkdir((dir + "/cache").c_str(), 0700);
    // Lists the whole scratch directory, not just the cache, so a copy written beside the cache
    // would be noticed too.
    std::string before = files_under(dir);
    SpriteHolder up(load_cached_sprite("../outside.cel", nullptr));
    ASSERT_NE(up.s, nullptr);
    EXPECT_EQ(up.s->w, 5);
    SpriteHolder abs(load_cached_sprite((dir + "/outside.cel").c_str(), nullptr));
    ASSERT_NE(abs.s, nullptr);
    EXPECT_EQ(files_under(dir), before);
}

TEST_P(CacheNames, AnUnwritableCacheOnlyCostsTheCaching) {
    put("p.cel", picture(4, 3, 9, 2));
    write_bytes(dir + "/plainfile", {1, 2, 3});
    // The path runs through a regular file, so no directory can be created below it, whatever
    // rights the test runs with.
    snprintf(imgcachedir, sizeof imgcachedir, "%s/plainfile/c.16/", dir.c_str());
    EXPECT_EQ(load("p.cel"), decoded("p.cel"));
    EXPECT_EQ(read_bytes(dir + "/plainfile"), (std::vector<uint8_t>{1, 2, 3}));
}

// A cache entry that cannot be written whole (the disk full; here a child process under a file size
// limit) is removed at once, and the picture is shown all the same; the next load writes it whole.
TEST_P(CacheNames, AnEntryThatCannotBeWrittenWholeIsRemoved) {
    put("big.cel", picture(60, 40, 3, 1));
    const std::vector<uint8_t> want = decoded("big.cel");
    // Makes sure the entry is well above the 1000-byte limit set in the child; a smaller one would
    // be written whole and prove nothing.
    ASSERT_GT(want.size(), 2000u);
    const std::string entry = cachedir + "big.cel";
    // The limit is set in a child process so that it cannot affect the parent, which has to write
    // the entry whole afterwards.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails as on a full disk
        struct rlimit limit = {1000, 1000};
        setrlimit(RLIMIT_FSIZE, &limit);
        // Exit codes: 0 the picture matched, 1 it was null or different, 2 the loader threw.
        int status = 3;
        try {
            int corner = 0;
            RLE_SPRITE* s = load_cached_sprite("big.cel", &corner);
            status = s && sprite_bytes(s, corner) == want ? 0 : 1;
        } catch (...) {
            status = 2;
        }
        // Ends the child without unwinding into the test framework, whose TearDown would otherwise
        // also run there on the directory shared with the parent.
        _exit(status);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the picture was not shown as decoded";
    struct stat st;
    // The message is built only if stat succeeded, so st is filled in whenever its size is
    // printed.
    EXPECT_NE(stat(entry.c_str(), &st), 0) << "a half-written cache entry of " << st.st_size << " bytes was left";
    EXPECT_EQ(load("big.cel"), want);
    EXPECT_EQ(read_bytes(entry), want);
}

TEST_P(CacheNames, MissingAndUnknownPicturesPanic) {
    Panic p = expect_panic([] { load_cached_sprite("Sprites/Nope.CEL", nullptr); });
    EXPECT_EQ(p.message, "Could not load image: (file not found)");
    // A missing file is reported by the name as given, whereas the unknown format below is
    // reported by its lower-case form.
    EXPECT_EQ(p.detail, "Sprites/Nope.CEL");
    put("notes.txt", {'h', 'i'});
    p = expect_panic([] { load_cached_sprite("Notes.TXT", nullptr); });
    EXPECT_EQ(p.message, "Could not load image: unsupported format?");
    EXPECT_EQ(p.detail, "notes.txt");
    put("bad.cel", {0x19, 0x90});
    p = expect_panic([] { load_cached_sprite("bad.cel", nullptr); });
    EXPECT_EQ(p.message, "CEL header invalid for image");
    EXPECT_EQ(p.detail, "bad.cel");
}

INSTANTIATE_TEST_SUITE_P(Depth16, CacheNames, ::testing::Values(16));

}  // namespace

// The checks a cache entry's picture data must pass before it is used: every line covers exactly
// the width and ends with its mark, no run is empty, nothing follows the last line; and the size
// limits of a picture.
TEST(CacheData, OnlyWholeRunLengthDataIsAccepted) {
    // 16 bits a pixel: a unit is two bytes, a line ends with the mask colour.
    const int16_t mark = (int16_t)MASK_COLOR_16;
    auto data = [](std::initializer_list<int16_t> units) { return std::vector<int16_t>(units); };
    // Each case is one line of width 2. A positive unit announces that many pixels, a negative one
    // skips that many: -1, 1, 5 skips one and draws one, which makes 2, while 1, 7 covers only 1
    // and 3, 7, 8, 9 covers 3.
    struct Case {
        const char* what;
        std::vector<int16_t> units;
        bool ok;
    } cases[] = {
        {"two pixels", data({2, 7, 9, mark}), true},
        {"a skip and a pixel", data({-1, 1, 5, mark}), true},
        {"an empty run", data({0, 2, 7, 9, mark}), false},
        {"a short line", data({1, 7, mark}), false},
        {"a long line", data({3, 7, 8, 9, mark}), false},
        {"bytes after the picture", data({2, 7, 9, mark, 1}), false},
        {"no line end", data({2, 7, 9}), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(img_rle_data_ok(c.units.data(), (long)(c.units.size() * 2), 16, 2, 1), c.ok) << c.what;

    // 4096 x 4096 is 16777216 pixels and still passes; one more column adds 4096 pixels and is
    // refused. The side limit applies separately, as the last two checks show with a height of 1.
    EXPECT_TRUE(img_size_ok(4096, 4096));
    EXPECT_FALSE(img_size_ok(4097, 4096)) << "more pixels than a picture may have";
    EXPECT_FALSE(img_size_ok(IMG_MAX_SIDE, IMG_MAX_SIDE));
    EXPECT_TRUE(img_size_ok(IMG_MAX_SIDE, 1));
    EXPECT_FALSE(img_size_ok(IMG_MAX_SIDE + 1, 1));
}
