// Placeholder until the component lands.
#include "platform/ado/Ado.h"

namespace ado {
void RegisterClasses() {}
}  // namespace ado
