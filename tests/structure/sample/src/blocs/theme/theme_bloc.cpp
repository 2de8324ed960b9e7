#include "repositories/util/util_repository.h"
#include "views/home_screen/home_screen.h"
#include "theme_bloc.h"
