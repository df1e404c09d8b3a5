// Which static texts name which field, on the layouts of the program's own pages.

#include <gtest/gtest.h>

#include "platform/framework/FieldNames.h"

namespace {

display::SceneNode Node(std::uint64_t id, const char* kind, int x, int y, int width, int height,
                        std::uint64_t parent = 1) {
    display::SceneNode node;
    node.id = id;
    node.parent = parent;
    node.kind = kind;
    node.rect = {x, y, width, height};
    return node;
}

TEST(FieldNames, EachFieldIsNamedByItsOwnLabels) {
    // The Add Movie page as its template lays it out (the sheet puts it at 76, 20).
    display::Scene scene;
    scene.nodes = {
        Node(1, "page", 76, 20, 162, 150, 0),
        Node(10, "edit", 135, 27, 96, 12),    // title
        Node(11, "edit", 135, 43, 22, 12),    // hours
        Node(12, "edit", 174, 42, 22, 12),    // minutes
        Node(13, "label", 197, 45, 12, 8),    // min.
        Node(14, "edit", 135, 59, 20, 12),    // rating
        Node(15, "updown", 155, 59, 11, 11),  // its spin
        Node(16, "edit", 83, 86, 148, 62),    // description
        Node(20, "label", 83, 27, 23, 8),     // Title:
        Node(21, "label", 83, 42, 28, 8),     // Length
        Node(22, "label", 83, 59, 50, 8),     // User Rating:
        Node(23, "label", 83, 72, 45, 8),     // Description:
        Node(24, "label", 159, 45, 12, 8),    // hr.
        // A field of another page is named by nothing here.
        Node(30, "edit", 135, 27, 96, 12, 2),
    };
    afx::NameFields(scene);
    const auto labels = [&](std::uint64_t id) {
        for (const display::SceneNode& node : scene.nodes)
            if (node.id == id)
                return node.labels;
        return std::vector<std::uint64_t>{99};
    };
    using Ids = std::vector<std::uint64_t>;
    EXPECT_EQ(labels(10), (Ids{20}));      // "Title:"
    EXPECT_EQ(labels(11), (Ids{21, 24}));  // "Length", then its unit "hr."
    EXPECT_EQ(labels(12), (Ids{13}));      // "min." alone, not "hr."
    EXPECT_EQ(labels(14), (Ids{22}));
    EXPECT_EQ(labels(16), (Ids{23}));  // the label above it
    EXPECT_EQ(labels(30), (Ids{}));
}

}  // namespace
