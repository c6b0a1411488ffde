// The project check (ed -check), for a game's continuous integration: the INI files and the
// resource script read, every script compiled, the functions bound, and every map of the project
// loaded with its object, roof and light files, without a display and without a question. Every
// fault is one line "file:line: message" (lines counted from 1; no line where the fault has none)
// on standard output and in the boot log, in the order found; the last line is
// "checked N maps, M faults". Nothing is written into the project: pictures are decoded from their
// files into memory bitmaps (no image cache), no function list, no map, no backup.
#pragma once

// 1 when the command line asks for the check (-check or --check, in any letter case).
int check_requested(int argc, char** argv);

// Runs the check and returns the exit status: 0 without faults, 1 with faults, 2 when the check
// could not run (no editor.ini, no project named, no resource script where the project should be).
int ED_Check(int argc, char** argv);
