#include "views/playlist/playlist_screen.h"
#include "views/app/shell_holders.h"
