#pragma once

// Whether what the program printed reached standard output (a full disk or a closed pipe
// loses it); when it did not, says so on stderr, naming the program. Call before exiting.
bool StandardOutputWritten(const char* programName);
