#include "winui/Unique.h"
