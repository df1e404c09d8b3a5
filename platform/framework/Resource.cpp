/*
 * Scans the program's dialog table in order; the result points into that table.
 */
#include "platform/framework/Resource.h"

namespace afx {
const DialogTemplate* FindDialogTemplate(UINT id) {
    for (const DialogTemplate& dialog : AfxGetResources().dialogs) {
        if (dialog.id == id)
            return &dialog;
    }
    return nullptr;
}
}  // namespace afx
