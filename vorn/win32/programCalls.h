// The real start-up, loop and shutdown calls the program's entry runs, for the
// program and for drivers that run the whole program with a call wrapped.
#pragma once

#include "appEntry.h"

AppCalls program_calls();
