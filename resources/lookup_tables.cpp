// Lookup of the scripts' data tables by name (first match, ignoring case).
#include "resources/name_index.h"
#include "resources/resources.h"
#include "resources/sections.h"
#include "support/support.h"

int getnum4table_slow(const char* name) {
    static resources_detail::NameIndex index;
    return index.find(DTlist, 0, DTtot, [](int i) -> const char* { return DTlist[i].name; }, name);
}
