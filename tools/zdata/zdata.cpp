#include "tools/zdata/zdata.h"
