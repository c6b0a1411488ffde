#include "tests/compiler/fixture.h"
