// TEMPORARY: empty section handlers until the characters, tables, sounds, music, rooftiles,
// lightmaps and scripts sections land (their file replaces this one).
#include "resources/sections.h"

void PreScan_characters(int, int) {}  // pending: characters section
void PreScan_tables(int, int) {}      // pending: tables section
void Parse_sounds(int, int) {}        // pending: sounds section
void Parse_music(int, int) {}         // pending: music section
void Parse_rooftiles(int, int) {}     // pending: rooftiles section
void Parse_lightmaps(int, int) {}     // pending: lightmaps section
void Parse_scripts(int, int) {}       // pending: scripts section
void Parse_characters(int, int) {}    // pending: characters section
void Parse_tables(int, int) {}        // pending: tables section
