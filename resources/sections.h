// Handlers of the resource script's sounds, music, rooftiles, lightmaps, scripts, characters and
// tables sections, called by LoadResources (resources/resources.h) with the first and last line
// (inclusive) of the section's body. They read the script through ResourceFile() and report a
// wrong line with ResourceError.
#pragma once

// Pass 1 (pre-scan): count entries, size tables, record names.
void PreScan_characters(int first, int last);
void PreScan_tables(int first, int last);

// Pass 2 (parse).
void Parse_sounds(int first, int last);
void Parse_music(int first, int last);
void Parse_rooftiles(int first, int last);
void Parse_lightmaps(int first, int last);
void Parse_scripts(int first, int last);
void Parse_characters(int first, int last);
void Parse_tables(int first, int last);
