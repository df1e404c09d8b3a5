/*
 * Ties labels to the edit and list fields of a scene by position alone, each label to at most one
 * field with the same parent: as the unit just after it, else as the name to its left, else as the
 * name above it.
 */
#include "platform/framework/FieldNames.h"

#include <algorithm>
#include <cstdlib>
#include <map>

namespace afx {

namespace {

bool SameLine(const display::UnitRect& a, const display::UnitRect& b) {
    // Strict, so boxes that merely touch, one ending at 20 where the other starts, share no line.
    return std::min(a.y + a.height, b.y + b.height) > std::max(a.y, b.y);
}

}  // namespace

void NameFields(display::Scene& scene) {
    constexpr int kTouching = 4;  // dialog units between a field and its unit
    constexpr int kBelow = 16;
    // These point into scene.nodes, so no node may be added or removed before the last loop ends.
    std::vector<display::SceneNode*> fields;
    for (display::SceneNode& node : scene.nodes) {
        if (node.kind == "edit" || node.kind == "list")
            fields.push_back(&node);
    }
    std::map<display::SceneNode*, std::vector<std::uint64_t>> names, units;
    for (const display::SceneNode& label : scene.nodes) {
        if (label.kind != "label")
            continue;
        const display::UnitRect& l = label.rect;
        display::SceneNode* unitOf = nullptr;
        display::SceneNode* right = nullptr;
        display::SceneNode* below = nullptr;
        for (display::SceneNode* field : fields) {
            if (field->parent != label.parent)
                continue;
            const display::UnitRect& f = field->rect;
            const int fieldEnd = f.x + f.width;
            // A field ending at 100 takes a label starting at 99 to 104 as its unit.
            if (SameLine(f, l) && fieldEnd <= l.x + 1 && l.x - fieldEnd <= kTouching)
                unitOf = field;
            else if (SameLine(f, l) && f.x >= l.x + l.width - 1 && (!right || f.x < right->rect.x))
                right = field;
            else if (f.y >= l.y + l.height - 1 && f.y - (l.y + l.height) <= kBelow &&
                     std::abs(f.x - l.x) <= 8 && (!below || f.y < below->rect.y))
                below = field;
        }
        if (unitOf)
            units[unitOf].push_back(label.id);
        else if (right || below)
            names[right ? right : below].push_back(label.id);
    }
    for (display::SceneNode* field : fields) {
        // Names precede units; an unmatched field's list becomes empty.
        field->labels = names[field];
        field->labels.insert(field->labels.end(), units[field].begin(), units[field].end());
    }
}

}  // namespace afx
