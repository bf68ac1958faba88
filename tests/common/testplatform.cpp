#include "testplatform.h"
