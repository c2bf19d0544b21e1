#include "dstrackbar.h"
