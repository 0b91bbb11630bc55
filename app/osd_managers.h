// The settings-menu and message-box managers as the application sees them; both live in osd/.
#pragma once

#include "osd/osd_menu_interface.h"
#include "osd/osd_msg_box.h"
