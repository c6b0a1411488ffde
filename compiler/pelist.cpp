// The project's list of compiled script functions.
#include "compiler/compiler.h"

PEFUNC* PElist = nullptr;
int PEtot = 0;
