// libFuzzer entry for the status file reader of a task run: it never raises and always gives
// a known code.
#include "FuzzSupport.h"
#include "scheduler/ScheduledTask.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string path = fuzz_support::WriteInputFile(fuzz_support::Text(data, size), ".status");
    TScheduledTaskResultStatusRec status = ReadStatusFromFile(path);
    (void)StatusToString(status.Code);
    return 0;
}
