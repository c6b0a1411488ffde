// Image loading: CEL, PCX and JPEG pictures decoded at the screen's colour depth, run-length
// sprites kept in a per-user cache (one per project and colour depth), and light maps.
//
// The colour depth and the mask colour come from the media layer (kob_bpp, kob_transparent).
// Every failure to read a picture ends the program through vash_panic naming the file; the only
// tolerated failure is a cache file that cannot be written (the picture is then simply not cached).
#pragma once

struct BITMAP;
struct RLE_SPRITE;

// Directory of the image cache, ending in "/": "<home>/cache/<project>.<depth>/", set at start-up
// once the colour depth is known. Empty means: no caching at all.
extern char imgcachedir[1024];

// Decodes the image at path (already normalised; opened through the file layer's search) into a
// new bitmap of the current colour depth, transparent pixels holding kob_transparent. The format is
// chosen by the name containing ".cel", ".pcx", ".jpg" (or the same in upper case); null when the
// name shows none of them. The caller owns the bitmap (destroy_bitmap).
BITMAP* iload_bitmap(const char* path);

// The run-length sprite of the image named name (as a designer wrote it): from the cache when the
// cache entry is current and sound, otherwise decoded and cached anew. If corner is not null the
// colour of the picture's top-left pixel (screen format) is stored there. Never returns null.
// The sprite is the caller's (destroy_rle_sprite).
RLE_SPRITE* load_cached_sprite(const char* name, int* corner);

// Reads a cache file. Null when it cannot be opened, or when it is not a sound cache entry for the
// current colour depth (size field 0 or negative, wrong depth or size, truncated or inconsistent
// run-length data).
RLE_SPRITE* load_rle_sprite(const char* path, int* corner);

// Writes a cache file, creating missing directories above it; gives up silently if the file still
// cannot be created.
void save_rle_sprite(RLE_SPRITE* sprite, const char* path, int corner);

// Reads a CEL file as an 8-bit bitmap of its raw pixel values (the palette is ignored).
BITMAP* load_lightmap(const char* path);

// The cache path for a normalised image name: imgcachedir + name, written into out (1024 bytes).
// Returns 0 (and leaves out empty) when the name must not be cached: no cache directory, an empty
// or absolute name, a ".." component, or a path too long for the buffer.
int img_cachepath(const char* normname, char* out);
