/*
 * Checks how parse_xml maps elements to nested values. Attributes become keys prefixed with @, and
 * element text is trimmed. Empty or blank elements become null, repeated elements become a list,
 * and text beside attributes goes under #text. Malformed input, including a document with two
 * roots, throws XmlParseError.
 */
#include "common/xml_value.h"

#include <gtest/gtest.h>

using common::XmlValue;

TEST(XmlReader, MapsADocumentByTheNestedMapConventions)
{
    const XmlValue doc = common::parse_xml(
        "<?xml version=\"1.0\"?>\n"
        "<Root a=\"1\">\n"
        "  <Text>  #FF0000 \n</Text>\n"
        "  <Empty/>\n"
        "  <Blank>   </Blank>\n"
        "  <Twice>x</Twice><Twice>y</Twice>\n"
        "  <WithAttr k=\"v\">body</WithAttr>\n"
        "</Root>");

    ASSERT_EQ(doc.keys(), QStringList{"Root"});
    const XmlValue &root = doc.value("Root");
    ASSERT_TRUE(root.is_map());
    // Keys follow document order, with the attribute first.
    EXPECT_EQ(root.keys(),
              (QStringList{"@a", "Text", "Empty", "Blank", "Twice", "WithAttr"}));
    EXPECT_EQ(root.value("@a").as_text(), "1");
    // Surrounding blanks and the newline are trimmed from the element text.
    EXPECT_EQ(root.value("Text").as_text(), "#FF0000");
    EXPECT_TRUE(root.value("Empty").is_null());
    EXPECT_TRUE(root.value("Blank").is_null());
    // A missing key reads as null rather than throwing.
    EXPECT_TRUE(root.value("Missing").is_null());

    const XmlValue &twice = root.value("Twice");
    ASSERT_TRUE(twice.is_list());
    ASSERT_EQ(twice.items().size(), 2u);
    EXPECT_EQ(twice.items()[1].as_text(), "y");

    const XmlValue &with_attr = root.value("WithAttr");
    ASSERT_TRUE(with_attr.is_map());
    EXPECT_EQ(with_attr.value("@k").as_text(), "v");
    EXPECT_EQ(with_attr.value("#text").as_text(), "body");
}

TEST(XmlReader, EmptyAndTextOnlyRootsAreNotMaps)
{
    EXPECT_TRUE(common::parse_xml("<R/>").value("R").is_null());
    EXPECT_TRUE(common::parse_xml("<R> hi </R>").value("R").is_text());
}

TEST(XmlReader, MalformedTextIsAnError)
{
    for (const char *text : {"", "<a>", "<a></b>", "not xml", "<a/><b/>"})
        EXPECT_THROW(common::parse_xml(QString::fromUtf8(text)), common::XmlParseError) << text;
}
