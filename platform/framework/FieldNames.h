#pragma once
// Which static texts name which field, as a dialog template lays them out: a text just
// after a field on its line is that field's unit ("hr.", "min."); any other text names the
// nearest field after it on its line, or else the field right below it. A display that
// draws real controls gives each field those names (a screen reader reads them).

#include "platform/display/Scene.h"

namespace afx {

// Fills `labels` of every edit and list in the scene.
void NameFields(display::Scene& scene);

}  // namespace afx
