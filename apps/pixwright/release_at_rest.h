#pragma once
// Closed pictures leave their memory kept for the next one to be opened;
// once the last window of the area has gone, the kept memory goes back to
// the system, so that a program with nothing open holds about what it
// held when it started.
class QMdiArea;

void ReleaseMemoryWhenEmpty(QMdiArea* area);
