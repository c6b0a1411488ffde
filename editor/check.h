// The project check (ed -check), for a game's continuous integration: the INI files and the
// resource script read, every script compiled, the functions bound, and every map of the project
// (or the one -map names) loaded with its object, roof and light files, without a display and
// without a question. Every fault is found in one run and reported with a stable code and a
// severity, in the order of file and then line (editor/check_report.h): as lines
// "file:line: error: message [K123]" ending in "checked N maps: E errors, W warnings", as one JSON
// document (-format json) or as a SARIF 2.1.0 log (-format sarif); -baseline leaves out known
// faults, -strict makes warnings fail. Nothing is written outside the per-user directory: pictures
// are decoded from their files into memory bitmaps (no image cache), no function list, no map, no
// backup, and nothing is removed.
#pragma once

// 1 when the command line asks for the check (-check or --check, in any letter case).
int check_requested(int argc, char** argv);

// Runs the check and returns the exit status: 0 without errors, 1 with errors (or, with -strict,
// warnings), 2 when the check could not run (a wrong command line, no editor.ini and no -project,
// no project named, no resource script where the project should be, a baseline that cannot be
// read).
int ED_Check(int argc, char** argv);
