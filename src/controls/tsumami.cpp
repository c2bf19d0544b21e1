#include "tsumami.h"
