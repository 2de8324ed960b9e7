#include "views/app/shell_holders.h"
#include "views/widgets/cards.h"
#include "blocs/theme/theme_bloc.h"
