// Natives and host classes registered for every script program case, through
// the native signature table: each C++ signature stands for one row of it.
#pragma once

class ZellSymbols;

void register_host_natives(ZellSymbols& s);
