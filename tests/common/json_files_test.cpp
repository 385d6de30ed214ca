#include "common/json_files.h"
#include "test_env.h"

#include <gtest/gtest.h>

using common::JsonLayout;
using common::ordered_json;
using namespace testing_support;

namespace {

// The non-ASCII key shows each layout's escaping, and the empty object shows that empty containers
// print as {} rather than being split over lines.
ordered_json sample()
{
    ordered_json value = ordered_json::object();
    value["Ñandú"] = {{"colors", {1, 2}}, {"pushbyte", 32}};
    value["empty"] = ordered_json::object();
    return value;
}

} // namespace

TEST(JsonLayouts, EachFileKindHasItsIndentAndEscaping)
{
    struct Case {
        JsonLayout layout;
        const char *expected;
    };
    const Case cases[] = {
        {JsonLayout::Store, "{\n  \"Ñandú\": {\n    \"colors\": [\n      1,\n      2\n    ],\n"
                            "    \"pushbyte\": 32\n  },\n  \"empty\": {}\n}"},
        {JsonLayout::Config, "{\n  \"\\u00d1and\\u00fa\": {\n    \"colors\": [\n      1,\n      2\n"
                             "    ],\n    \"pushbyte\": 32\n  },\n  \"empty\": {}\n}"},
        {JsonLayout::Manifest, "{\n \"\\u00d1and\\u00fa\": {\n  \"colors\": [\n   1,\n   2\n  ],\n"
                               "  \"pushbyte\": 32\n },\n \"empty\": {}\n}"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(common::dump_json(sample(), c.layout).toStdString(), c.expected);
    // An empty root object also prints on one line, and no layout adds a trailing newline.
    EXPECT_EQ(common::dump_json(ordered_json::object(), JsonLayout::Store), "{}");
}

TEST(JsonLayouts, KeyOrderSurvivesARoundTrip)
{
    TempHome home;
    ordered_json value = ordered_json::object();
    for (const char *key : {"zeta", "alpha", "mid"})
        value[key] = key;
    common::save_json_file(home.path("x.json"), value, JsonLayout::Config);
    const ordered_json back = common::load_json_object(home.path("x.json"));
    std::vector<std::string> keys;
    for (const auto &item : back.items())
        keys.push_back(item.key());
    // Keys come back in insertion order (zeta, alpha, mid), not sorted.
    EXPECT_EQ(keys, (std::vector<std::string>{"zeta", "alpha", "mid"}));
}

TEST(JsonLayouts, MissingBrokenOrNonObjectFilesReadAsEmpty)
{
    TempHome home;
    write_all(home.path("broken.json"), "{\"a\": ");
    write_all(home.path("list.json"), "[1, 2]");
    for (const char *name : {"missing.json", "broken.json", "list.json"}) {
        const ordered_json value = common::load_json_object(home.path(name));
        // The file name is streamed into the failure message so the three cases can be told apart.
        EXPECT_TRUE(value.is_object() && value.empty()) << name;
    }
}
