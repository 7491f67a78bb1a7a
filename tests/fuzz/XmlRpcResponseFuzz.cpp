// libFuzzer entry for the XML-RPC response decoder and the DATASET reader behind it.
#include "FuzzSupport.h"
#include "common/Exceptions.h"
#include "payroll/MemTable.h"
#include "payroll/VelAPIConnection.h"
#include "payroll/XmlRpc.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TXmlRpcResponse response;
    try {
        response = ParseXmlRpcResponse(fuzz_support::Text(data, size));
    } catch (const EqzException&) {
        return 0;
    }
    if (response.IsFault) return 0;
    try {
        TDataSetPtr table = StructToDataSet(response.Value);
        if (table) (void)table->FieldCount();
    } catch (const EqzException&) {
    }
    return 0;
}
