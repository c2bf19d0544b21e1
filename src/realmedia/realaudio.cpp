#include "realaudio.h"
