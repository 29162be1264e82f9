/*
 * Defines the module's state globals, then each screen's factory and instance pointers, by
 * expanding the two header lists.
 */
#include "moduleState.h"

#include "moduleScreens.h"

#define QY_MODULE_STATE_DEFINE(type, name, value) type name = value;
QY_MODULE_STATE(QY_MODULE_STATE_DEFINE)
#undef QY_MODULE_STATE_DEFINE

#define QY_SCREEN_DEFINE(prefix)                               \
  BaseGuiScreen* (*prefix##_Class::createScreen)() = nullptr; \
  BaseGuiScreen* prefix = nullptr;
QY_MODULE_SCREENS(QY_SCREEN_DEFINE)
#undef QY_SCREEN_DEFINE
