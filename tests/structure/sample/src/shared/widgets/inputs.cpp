#include "repositories/util/util_repository.h"
#include "shared/theme/texts.h"
