#pragma once

class PulseServer;

// The one private sound server of this test program, started on first use
// and pointed to by Qt from then on; it ends with the program's tests. Null,
// with NullSinkFailure() saying why, when it cannot be started.
PulseServer* SharedNullSink();
const char* NullSinkFailure();
