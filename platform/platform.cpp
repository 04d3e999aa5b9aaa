#include "platform/traits.h"
