/*
 * Defines the one shared table and, from the same list, its entry names.
 */
#include "gen/gameobjFuncTable.h"

GameObjFuncTable gameobj_func_table;

const char* const gameobj_func_names[GAMEOBJ_FUNC_COUNT] = {
#define QY_FUNC_NAME(name, type) #name,
    QY_GAMEOBJ_FUNCS(QY_FUNC_NAME)
#undef QY_FUNC_NAME
};
