// The large-object area editor (the "-area <template>" run): shows one character template's
// picture with its solid and active rectangles, lets the designer change the eight numbers of each
// polarity (H: facing west or east, V: facing north or south) and shows the four resource-script
// lines that declare them. It changes only the template in memory; the lines are also printed on
// standard output when it ends, ready to be pasted into the resource script.
#pragma once

// Runs the editor for the template `name` ("Cannot find object called" when there is none): its own
// screen and dispatch loop until "Quit" or Esc, then the toolkit and the media are shut down and the
// process ends with status 1. Never returns.
void EditArea(const char* name);

// ---------------------------------------------------------------- the parts of the run

// The polarity being edited.
enum { AREA_H = 0, AREA_V = 1 };

// Makes template `index` of CHlist the current one and builds the screen on the toolkit (which
// must be initialised): polarity H, facing west, every control, then a redraw.
void AR_Start(int index);
// Builds the screen again for the current template (also after "New Object").
void AR_Build();
// Fills the template's missing rectangles from its pictures and shows everything again: the tab,
// the preview canvas with both outlines, the eight fields and the four lines.
void AR_Redraw();

int AR_Template();   // index into CHlist
int AR_Polarity();   // AREA_H or AREA_V
int AR_Direction();  // the facing shown (NORTH, SOUTH, WEST, EAST)

// The four declaration lines of the current template, without line ends:
// "setsolid      H x y w h", "setsolid      V ...", "setactivearea H ...", "setactivearea V ...".
void AR_Lines(char lines[4][64]);
