#pragma once
// The data writer's library: writes every binary format the programs read.
#include "tools/zdata/collation.h" // IWYU pragma: export
#include "tools/zdata/encode.h"    // IWYU pragma: export
#include "tools/zdata/faults.h"    // IWYU pragma: export
#include "tools/zdata/formats.h"   // IWYU pragma: export
#include "tools/zdata/game.h"      // IWYU pragma: export
#include "tools/zdata/markup.h"    // IWYU pragma: export
#include "tools/zdata/pictures.h"  // IWYU pragma: export
#include "tools/zdata/sounds.h"    // IWYU pragma: export
#include "tools/zdata/source.h"    // IWYU pragma: export
#include "tools/zdata/synth.h"     // IWYU pragma: export
