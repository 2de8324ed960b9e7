#include "shared/widgets/normal_btn.h"
#include "shared/kit/overlay_host.h"
#include "models/play_list_model.h"
