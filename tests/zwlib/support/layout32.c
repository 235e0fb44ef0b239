#include "ZWLib179.h"
