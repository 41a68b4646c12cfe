/*
 * Decodes a full store hand-over, then a partial one over it, to show that absent members keep
 * their earlier values. It also checks that a wrong member type raises an error naming the full
 * path, list indices included.
 */
#include "client/service/store_catalog.h"

#include <gtest/gtest.h>

#include "client/service/json_text.h"
#include "client/service/testing_errors.h"

namespace lanterna {
namespace {

using testing::ErrorOf;

TEST(StoreCatalogTest, DecodesPlansItemsAndTheirTextLists) {
  StoreCatalog catalog;
  EXPECT_TRUE(DecodeJsonText(
      R"({"code":200,"message":"","data":{"advanced":{"status":1,"name":"VIP"},)"
      R"("vips":[{"id":1,"type":2,"name":"月卡","top":"hot","desc":"d","price":15,"original":30.5,"choice":1}],)"
      R"("items":[{"id":9,"name":"Game","size":"1.2G","type":1,"price":9.9,"discount":0.8,)"
      R"("original":12.5,"meta":["a","b"],"order":3,"header":"h","tags":["rpg"],"group":"g",)"
      R"("icon":"i","smaill":"s","big":"b","desc":"x","top":"t"}]}})",
      catalog));
  EXPECT_EQ(catalog.advanced.name, "VIP");
  ASSERT_EQ(catalog.vips.size(), 1u);
  EXPECT_EQ(catalog.vips[0].name, "月卡");
  EXPECT_FLOAT_EQ(catalog.vips[0].original, 30.5f);
  EXPECT_EQ(catalog.vips[0].choice, 1u);
  ASSERT_EQ(catalog.items.size(), 1u);
  const StoreItem& item = catalog.items[0];
  // 0.8 has no exact float value, so the check allows a few units of rounding.
  EXPECT_FLOAT_EQ(item.discount, 0.8f);
  EXPECT_EQ(item.meta, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(item.tags, (std::vector<std::string>{"rpg"}));
  EXPECT_EQ(item.smaill, "s");
  EXPECT_EQ(item.top, "t");

  // In place: a later hand-over without "advanced" or "vips" keeps them.
  EXPECT_TRUE(DecodeJsonText(R"({"data":{"items":[{"meta":null}]}})", catalog));
  EXPECT_EQ(catalog.advanced.name, "VIP");
  EXPECT_EQ(catalog.vips.size(), 1u);
  // The explicit null empties meta, while tags, absent from this hand-over, keeps "rpg".
  EXPECT_TRUE(catalog.items[0].meta.empty());
  EXPECT_EQ(catalog.items[0].tags, (std::vector<std::string>{"rpg"}));
}

TEST(StoreCatalogTest, WrongTypesNameTheirPath) {
  StoreCatalog catalog;
  // The first two items are empty objects but still count toward the index, so the bad price is
  // reported at items[2].
  EXPECT_EQ(ErrorOf([&] {
              (void)DecodeJsonText(R"({"data":{"items":[{},{},{"price":"12"}]}})", catalog);
            }),
            "not number. (path:data.items[2].price)");
  EXPECT_EQ(ErrorOf([&] { (void)DecodeJsonText(R"({"data":{"items":[{"tags":[1]}]}})", catalog); }),
            "not string. (path:data.items[0].tags[0])");
  // A JSON bool is rejected for an integer field rather than read as 0 or 1.
  EXPECT_EQ(
      ErrorOf([&] { (void)DecodeJsonText(R"({"data":{"vips":[{"choice":true}]}})", catalog); }),
      "not integer. (path:data.vips[0].choice)");
}

}  // namespace
}  // namespace lanterna
