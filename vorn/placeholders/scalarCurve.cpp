/*
 * The static binding is empty and leaves the VM untouched.
 */
#include "scalarCurve.h"

void ScalarCurve::bind(SQVM*) {}
