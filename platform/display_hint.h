// Hints to whatever shows the display to a person: how the program's picture lies on the panel.
#pragma once

#include "platform/windef.h"

// The program draws its picture turned nQuarterTurns quarter turns clockwise on the panel (0..3;
// 1: what reads upright with the device turned a quarter to the left). A host window may turn its
// view back so the picture reads upright; display memory, screenshots and stylus coordinates stay
// those of the panel. FALSE for a count outside 0..3 (nothing changes). Any thread.
BOOL SetDisplayContentTurn(int nQuarterTurns);
