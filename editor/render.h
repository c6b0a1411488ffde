// The picture of a map (ed -render): a whole map, or a region of it, drawn by the map view's own
// drawing into a PNG file, without a display and without writing into the project, as the project
// check runs (the same start-up, the pictures decoded from their files, no image cache).
//
//     ed -render N FILE.png [-zoom 1/4|1/2|1|2] [-region X Y W H] [-layers LIST] [-frame N]
//     ed -render -diff OLD_DIR N FILE.png [the same options]
//
// LIST is a comma list of tiles, objects, roofs, lights and dark (the darkness preview); the
// default is tiles,objects. With -diff, the squares whose tiles, roofs, lights or objects differ
// from map N of the project folder OLD_DIR are outlined in red and one line per kind of change is
// printed. Exit status: 0 drawn, 1 drawn with faults (reported on standard error as
// "file:line: message"), 2 nothing drawn.
#pragma once

// 1 when the command line asks for a picture (-render or --render, in any letter case).
int render_requested(int argc, char** argv);

// Makes the picture and returns the exit status.
int ED_Render(int argc, char** argv);
