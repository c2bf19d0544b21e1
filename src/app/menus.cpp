#include "vindaro1form.h"
