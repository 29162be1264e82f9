// Script values in one tagged binary format: the plain flavour for trees of
// null, bool, string, integer, float, array and table values. Readers and
// writers throw the stream's Exception; the VM's stack is restored either way.
#pragma once

#include "misc/qy_streams.h"
#include "squirrel/sqbind_object.h"

// Nesting deeper than this is refused both ways: far above real saved data,
// far below what the native stack and the VM's stack hold.
constexpr int kMaxScriptDataDepth = 200;

void save_data(const sqbind::SqObject& value, OutputStream& out);
sqbind::SqObject load_data(InputStream& in, SQVM* vm);
