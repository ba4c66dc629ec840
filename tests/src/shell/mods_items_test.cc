// Item access by key for mods: conversions, ranges, bounds, items_find and planet styles.
#include "mods_items.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <memory>

#include "game.h"
#include "mods_api.h"
#include "vantor_fleet.h"
#include "vantor_step.h"
#include "vantor_world.h"

namespace {

// Two users (green owns a planet, neutral a second one), a team, and a fleet of green's flying to
// the neutral planet.
class ModsItems : public testing::Test {
 protected:
  // Builds a headless world that holds only these items. It creates a team, a green user and a
  // user flagged neutral, one planet for each of the two users with 20 ships on the green one, and
  // a fleet of green's flying from home to away. The numbers the init calls return are kept for
  // every check below.
  void SetUp() override {
    g.reset(new Game());
    g->headless = 1;
    // Resetting before any init means the find tests below see only the items made here, in the
    // order they were made.
    vantor_world_reset(world());
    api.reset(new ModsAPI(g.get()));
    team = api->team_init("blue", 0x0000FF);
    green = api->user_init("green", 0x00FF00, 0);
    neutral = api->user_init("neutral", 0x808080, 0);
    // The "neutral" selector of items_find reads this flag, so away counts as neutral and home
    // does not.
    world()->items[neutral].user_neutral = 1;
    home = api->planet_init(green, 0, 0, 50, 20);
    away = api->planet_init(neutral, 400, 0, 50, 20);
    fleet = api->fleet_init(green, home, away, 2);
  }
  World *world() { return &g->data.vantor; }
  Item &item(int n) { return world()->items[n]; }
  // The newest console line sits at the front, as the error checks below show by reading the
  // message of the call just made.
  std::string last_line() const { return api->console_lines.empty() ? "" : api->console_lines.front(); }
  // The found numbers of a query, space separated.
  std::string find(const std::string &query) {
    var found = api->items_find(query);
    std::string out;
    // Joins the found item numbers with single spaces; an empty find gives "".
    for (int i = 0; i < found.len(); i++) out += (i ? " " : "") + found[i].str();
    return out;
  }
  // Sets and returns the error text, clearing it.
  std::string set(int n, const char *key, const var &value) {
    api->item_set(n, key, value);
    // item_set only raises error_flag. Reading the text and then clearing the flag gives each call
    // its own error, so an earlier failure cannot show up in a later check.
    std::string error = api->error_flag ? api->error_get() : "";
    api->error_flag = 0;
    return error;
  }

  std::unique_ptr<Game> g;
  std::unique_ptr<ModsAPI> api;
  int team, green, neutral, home, away, fleet;
};

}  // namespace

TEST_F(ModsItems, get_converts_each_field_type) {
  Item &p = item(home);
  p.render_alpha = -3;
  // The expectation below reads 0xFF back as -1, so this field comes back as a signed value.
  p.ui_to_mask = 0xFF;
  p.user_reveal = 7;
  p.draw_type = 'c';
  // With no NUL in the field, the read stops at the field's end and gives exactly 16 bytes.
  memset(p.title_value, 'x', sizeof p.title_value);  // a synced field may arrive without its NUL
  EXPECT_EQ(api->item_get(home, "has_planet").type(), VAR_BOOL);
  EXPECT_TRUE(api->item_get(home, "has_planet").truth());
  // A nonzero user_reveal of 7 still reads as a bool, not as the number 7.
  EXPECT_EQ(api->item_get(home, "user_reveal").type(), VAR_BOOL);
  EXPECT_EQ(api->item_get(home, "ships_value").number(), 20);
  EXPECT_EQ(api->item_get(home, "owner_n").number(), green);
  EXPECT_EQ(api->item_get(home, "render_alpha").number(), -3);
  EXPECT_EQ(api->item_get(home, "ui_to_mask").number(), -1);
  EXPECT_EQ(api->item_get(home, "draw_type").number(), 'c');
  EXPECT_EQ(api->item_get(home, "title_value").str(), std::string(16, 'x'));
  EXPECT_EQ(api->item_get(fleet, "fleet_target").number(), away);
}

TEST_F(ModsItems, set_checks_ranges_on_the_truncated_integer) {
  // Item 100 is not in use, so the item check fails before the key or the value is looked at.
  EXPECT_EQ(set(100, "owner_n", var(0)), "invalid item");
  EXPECT_EQ(set(home, "owner_n", var(0)), "out of range");
  EXPECT_EQ(last_line(), "ModsAPI::item_set(" + std::to_string(home) + ",\"owner_n\",0) out of range");
  // These four checks give owner_n a range of 1 to 4095: 0 and 4096 fail, 4095 is stored.
  EXPECT_EQ(set(home, "owner_n", var(4096)), "out of range");
  EXPECT_EQ(set(home, "owner_n", var(4095)), "");
  EXPECT_EQ(item(home).owner_n, 4095);
  EXPECT_EQ(set(home, "render_color", var(-1)), "out of range");
  EXPECT_EQ(set(home, "render_color", var(16777215)), "");
  // The range is checked on the truncated integer, so 1.9 becomes 1 and passes while 2 fails, and
  // -1.5 becomes -1.
  EXPECT_EQ(set(home, "label_align", var(1.9)), "");
  EXPECT_EQ(item(home).label_align, 1);
  EXPECT_EQ(set(home, "label_align", var(2)), "out of range");
  EXPECT_EQ(set(home, "label_align", var(-1.5)), "");
  EXPECT_EQ(item(home).label_align, -1);
  // Numbers no 32-bit integer holds saturate instead of converting undefinedly.
  EXPECT_EQ(set(home, "fleet_crash", var(1e12)), "out of range");
  EXPECT_EQ(last_line(), "ModsAPI::item_set(" + std::to_string(home) + ",\"fleet_crash\",2147483647) out of range");
  // NaN is stored as 0 and raises no error.
  EXPECT_EQ(set(home, "label_size", var(NAN)), "");
  EXPECT_EQ(item(home).label_size, 0);
}

TEST_F(ModsItems, text_writes_are_cut_keep_their_nul_and_clear_old_bytes) {
  // The 20 characters are cut to 15, which leaves room for the NUL in 16 bytes.
  EXPECT_EQ(set(home, "title_value", var("abcdefghijklmnopqrst")), "");
  EXPECT_STREQ(item(home).title_value, "abcdefghijklmno");
  // Bytes after an embedded NUL are cleared. The 16-byte compare against a zero-filled "ab" proves
  // that no old byte and no "cd" remains.
  EXPECT_EQ(set(home, "title_value", var(std::string("ab\0cd", 5))), "");
  char expected[16] = "ab";
  EXPECT_EQ(memcmp(item(home).title_value, expected, sizeof expected), 0);
  // user_rank keeps only three characters of "major".
  EXPECT_EQ(set(green, "user_rank", var("major")), "");
  EXPECT_STREQ(item(green).user_rank, "maj");
  // A one-character field takes the first character of the string; an empty string stores 0.
  EXPECT_EQ(set(home, "draw_type", var("circle")), "");
  EXPECT_EQ(item(home).draw_type, 'c');
  EXPECT_EQ(set(home, "draw_type", var("")), "");
  EXPECT_EQ(item(home).draw_type, 0);
}

TEST_F(ModsItems, a_write_changes_only_its_field_and_bools_take_the_truth) {
  // Bool fields take the truth of any value: a string is true and an empty var is false.
  EXPECT_EQ(set(home, "has_label", var("yes")), "");
  EXPECT_EQ(item(home).has_label, 1);
  EXPECT_EQ(set(home, "has_label", var()), "");
  EXPECT_EQ(item(home).has_label, 0);
  // The two compares cover every byte before ships_production_enabled and every byte from
  // ships_production_factor on, so only the written field may differ. The value 0.5 is stored as 1
  // because it is taken by truth, not truncated.
  Item before = item(home);
  EXPECT_EQ(set(home, "ships_production_enabled", var(0.5)), "");
  EXPECT_EQ(memcmp(&before, &item(home), offsetof(Item, ships_production_enabled)), 0);
  EXPECT_EQ(item(home).ships_production_enabled, 1u);
  EXPECT_EQ(memcmp(&before.ships_production_factor, &item(home).ships_production_factor,
                   sizeof(Item) - offsetof(Item, ships_production_factor)),
            0);
}

TEST_F(ModsItems, unknown_read_only_and_write_only_keys_are_invalid) {
  // has_fleet, n and in_use are refused for writing, and in_use keeps its value.
  EXPECT_EQ(set(home, "has_fleet", var(true)), "invalid key");
  EXPECT_EQ(last_line(), "ModsAPI::item_set(" + std::to_string(home) + ",\"has_fleet\",?) invalid key");
  EXPECT_EQ(set(home, "n", var(1)), "invalid key");
  EXPECT_EQ(set(home, "in_use", var(0)), "invalid key");
  EXPECT_EQ(item(home).in_use, 1u);
  // planet_style can be written but not read.
  EXPECT_EQ(api->item_get(home, "planet_style").type(), VAR_NONE);
  EXPECT_EQ(last_line(), "ModsAPI::item_get(" + std::to_string(home) + ",\"planet_style\") invalid key");
  // The key is compared at its full length of 9 bytes, so "owner_n" followed by a NUL and more
  // bytes is no match.
  EXPECT_EQ(api->item_get(home, std::string("owner_n\0x", 9)).type(), VAR_NONE);
}

TEST_F(ModsItems, item_numbers_outside_the_table_or_free_are_invalid) {
  // These are zero, a negative number, the first number past the table, a far-out number and a
  // free slot. All of them log through the "item_get:n:" form rather than the key form.
  for (int n : {0, -1, 4096, 1 << 30, fleet + 100}) {
    EXPECT_EQ(api->item_get(n, "has_user").type(), VAR_NONE);
    EXPECT_EQ(last_line(), "ModsAPI::item_get:n:" + std::to_string(n) + " invalid item");
  }
}

TEST_F(ModsItems, find_selects_by_kind_owner_and_groups) {
  std::string planets = std::to_string(home) + " " + std::to_string(away);
  // Space-separated terms must all hold and a leading "-" negates a term. Results come back in
  // item-number order whatever order the query names them in.
  EXPECT_EQ(find("planet -user"), planets);
  EXPECT_EQ(find("fleet OR planet"), planets + " " + std::to_string(fleet));
  // -neutral applies to both sides of the OR, so away drops out even though it is a planet.
  EXPECT_EQ(find("planet OR fleet -neutral"), std::to_string(home) + " " + std::to_string(fleet));
  EXPECT_EQ(find("owner:" + std::to_string(green) + " planet"), std::to_string(home));
  EXPECT_EQ(find("target:" + std::to_string(away)), std::to_string(fleet));
  EXPECT_EQ(find("owner:0"), "");
  EXPECT_EQ(find("owner:x"), "");
  EXPECT_EQ(find(""), "");
  EXPECT_EQ(find("team"), "");  // no creator sets the team flag
  int objects = 0;
  for (const Item &it : world()->items) objects += it.in_use && it.is_object;
  // Negating a flag that no item carries selects every in-use object.
  EXPECT_EQ(api->items_find("-team").len(), objects);
}

TEST_F(ModsItems, find_never_lists_ships_and_reads_owners_bounds_checked) {
  int ships = 0;
  for (const Item &it : world()->items) ships += it.in_use && it.is_ship;
  ASSERT_GT(ships, 0);
  // Only the team is neither planet, user nor fleet. The ships counted above are never listed.
  EXPECT_EQ(find("-planet -user -fleet"), std::to_string(team));  // the team, never a ship
  // The owner lookup for "neutral" must not index past the table. Home simply fails the term while
  // away still matches.
  item(home).owner_n = 1 << 30;                                   // as a bad sync could leave it
  EXPECT_EQ(find("planet neutral"), std::to_string(away));
}

TEST_F(ModsItems, planet_style_sets_layer_zero_and_the_team_aura) {
  item(home).user_team_n = team;
  item(team).render_color = 0x123456;
  item(home).planet_style[1].flags = 9;
  // The JSON is a string. "texture" gets a "planet-" prefix, alpha goes to intensity and core goes
  // to color2. Layer 1 is cleared, and the team's colour goes to the aura overlay.
  EXPECT_EQ(set(home, "planet_style", var("{\"texture\":\"rocky\",\"alpha\":0.5,\"ambient\":0,\"core\":255}")), "");
  const PlanetStyleSphere &sphere = item(home).planet_style[0];
  EXPECT_STREQ(sphere.texture, "planet-rocky");
  EXPECT_EQ(sphere.intensity, 0.5f);
  EXPECT_EQ(sphere.flags, 0x200u | 0x4000u | 0x1u);
  EXPECT_EQ(sphere.color2, 255u);
  EXPECT_EQ(sphere.color, item(home).planet_color);
  EXPECT_EQ(item(home).planet_style[1].flags, 0u);
  EXPECT_EQ(item(home).planet_overlay[1].color, 0x123456u);
  EXPECT_STREQ(item(home).planet_overlay[1].texture, "planet-aura");
  EXPECT_EQ(item(home).planet_overlay[1].enabled, 1u);

  // The prefixed name is cut to 15 characters, leaving room for its NUL.
  planet_style_set(world(), &item(home), "{\"texture\":\"averyverylongname\"}");
  EXPECT_STREQ(item(home).planet_style[0].texture, "planet-averyver");
  // A value beyond float range is clamped to -FLT_MAX rather than becoming infinity.
  planet_style_set(world(), &item(home), "{\"alpha\":-1e39}");
  EXPECT_EQ(item(home).planet_style[0].intensity, -FLT_MAX);
  // Text that is not JSON resets layer 0 to the default texture and flags.
  planet_style_set(world(), &item(home), "not json");
  EXPECT_STREQ(item(home).planet_style[0].texture, "planet-tex0");
  EXPECT_EQ(item(home).planet_style[0].flags, 1u);
}
