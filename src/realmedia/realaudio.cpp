#include "realmedia/realaudio.h"

// The interface is header-only for now; this file gives the library a
// translation unit until the component that implements it joins.
