// A 3MF's base materials: one entry per material name and colour, in order of first use, from each
// body's own appearance, else its material's look.
#include <gtest/gtest.h>

#include "three_mf_materials.hpp"
#include "document/body.hpp"

namespace kelvo::bus {
namespace {

doc::Body body(std::string id, std::optional<doc::Colour> appearance, std::optional<doc::Material> material = std::nullopt) {
  doc::Body made;
  made.id = std::move(id);
  made.appearance = appearance;
  made.material = std::move(material);
  return made;
}

TEST(ExportMaterials, BodiesShareAnEntryOnlyForTheSameNameAndColour) {
  const doc::Colour red{1, 0, 0};
  const doc::Colour blue{0, 0, 1};
  const doc::Material pla_blue{"PLA Blue", 1.24, blue};
  const std::vector<doc::Body> bodies = {
      body("bd:1", red),                                          // paint alone
      body("bd:2", std::nullopt, pla_blue),                       // the material's look
      body("bd:3", std::nullopt),                                 // nothing anywhere
      body("bd:4", doc::Colour{1.2, -0.5, 0.5004}, doc::Material{"PLA Blue", 1.24, blue}),  // the body's own look wins
      body("bd:5", doc::Colour{1, 0, 0}),                              // the same paint shares the counted entry
      body("bd:6", std::nullopt, doc::Material{"Steel", 7.85, std::nullopt}),  // a material without a look
      body("bd:7", blue),                                         // new paint counts on
  };
  ExportBodies list;
  for (const doc::Body& one : bodies) list.push_back(&one);
  const std::vector<BodyColour> colours = gather_body_colours(list);
  ASSERT_EQ(colours.size(), 7u);
  EXPECT_EQ((std::array{colours[3].r, colours[3].g, colours[3].b}), (std::array<std::uint8_t, 3>{255, 0, 128}));
  EXPECT_EQ(colours[5].material, "Steel");
  EXPECT_FALSE(colours[5].coloured);

  const BaseMaterialTable table = build_base_material_table(colours);
  std::vector<std::string> names;
  for (const kernel::BaseMaterial& entry : table.materials) names.push_back(entry.name);
  EXPECT_EQ(names, (std::vector<std::string>{"Colour 1", "PLA Blue", "PLA Blue", "Colour 2"}));
  json result = json::object();
  add_material_fields(result, table, list);
  EXPECT_EQ(result["noMaterialBodyIds"], json({"bd:3", "bd:6"}));
  EXPECT_EQ(result["materials"][0]["bodyIds"], json({"bd:1", "bd:5"}));
  EXPECT_EQ(result["materials"][1]["bodyIds"], json({"bd:2"}));
  EXPECT_EQ(result["materials"][1]["color"], json({{"r", 0.0}, {"g", 0.0}, {"b", 1.0}}));
  EXPECT_EQ(result["materials"][2]["bodyIds"], json({"bd:4"}));
  EXPECT_DOUBLE_EQ(result["materials"][2]["color"]["b"].get<double>(), 128 / 255.0);
  EXPECT_EQ(result["materials"][3]["bodyIds"], json({"bd:7"}));

  const BaseMaterialTable none = build_base_material_table({});
  EXPECT_TRUE(none.materials.empty() && none.assignments.empty());
}

}  // namespace
}  // namespace kelvo::bus
