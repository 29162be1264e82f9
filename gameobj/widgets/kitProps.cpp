/*
 * Tabulates the kit's property ids with the value types its widgets read.
 */
#include "kitProps.h"

namespace {
constexpr GuiPropKind COLOUR = GuiPropKind::Colour, FLOAT = GuiPropKind::Float, BOX = GuiPropKind::Box;
}

// One row per KitProp. A missing row would still compile and leave a zeroed entry, so a new id
// needs both a row and a higher NUM_KIT_PROPS.
const KitPropInfo kit_props[NUM_KIT_PROPS] = {
    {KP_BACKGROUND, COLOUR}, {KP_EDGE, FLOAT},         {KP_RADIUS_TL, FLOAT},     {KP_RADIUS_TR, FLOAT},
    {KP_RADIUS_BR, FLOAT},   {KP_RADIUS_BL, FLOAT},    {KP_ACCENT, COLOUR},       {KP_TEXT_SIZE, FLOAT},
    {KP_TEXT_COLOUR, COLOUR}, {KP_SHADOW_DX, FLOAT},   {KP_SHADOW_DY, FLOAT},     {KP_SHADOW_GROW, FLOAT},
    {KP_SHADOW_FADE, FLOAT}, {KP_SHADOW_COLOUR, COLOUR}, {KP_PADDING, BOX},       {KP_GAP, FLOAT},
    {KP_OPACITY, FLOAT},     {KP_ZOOM, FLOAT},
};
