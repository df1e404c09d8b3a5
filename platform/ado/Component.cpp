#include "platform/ado/Ado.h"
#include "platform/ado/ConnectionObject.h"
#include "platform/ado/RecordsetObject.h"

namespace ado {
void RegisterClasses() {
    // Registering again replaces the factories with equal ones, so a second call is harmless.
    com::RegisterClass(CLSID_Connection, &ConnectionObject::Create);
    com::RegisterClass(CLSID_Recordset, &RecordsetObject::Create);
}
}  // namespace ado
