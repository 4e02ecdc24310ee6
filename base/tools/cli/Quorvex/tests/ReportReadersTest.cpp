// The report readers of the fixture library reject what a conforming consumer rejects, so
// that a report they read is one every consumer reads, and give back the values written.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "fixtures/ReportReaders.h"

namespace quorvex::testing {
namespace {

TEST(ReportReaders, JsonValuesReadAsWritten) {
    const JsonValue value = ParseJson(
        " {\"a\": [1, -0, 2.5e+3, true, false, null], \"b\": \"q\\\"\\\\\\/\\b\\f\\n\\r\\t"
        "\\u00e9\\ud83d\\ude00\xc3\xa9\", \"c\": {}}\n");
    EXPECT_EQ(CanonicalJson(value),
              "{\"a\":[1,-0,2.5e+3,true,false,null],\"b\":\"q\\\"\\\\/\\u0008\\u000c\\u000a"
              "\\u000d\\u0009\xc3\xa9\xf0\x9f\x98\x80\xc3\xa9\",\"c\":{}}");
    EXPECT_EQ(value["a"][2].text, "2.5e+3");
    EXPECT_TRUE(value.Has("c"));
    EXPECT_FALSE(value.Has("d"));
    EXPECT_THROW(value["d"], std::runtime_error);
}

TEST(ReportReaders, MalformedJsonIsRejected) {
    // Beyond plain syntax errors, the list holds a repeated key, a second value after the first,
    // lone surrogates, and bytes that are not valid UTF-8: "\xc0\xaf" is an overlong slash and
    // "\xed\xa0\x80" an encoded surrogate.
    const char* const texts[] = {
        "",
        "{",
        "{\"a\": 1,}",
        "[1 2]",
        "{\"a\" 1}",
        "{'a': 1}",
        "01",
        "1.",
        "-",
        "1e",
        "+1",
        "\"\\x\"",
        "\"\t\"",
        "\"\\ud800\"",
        "\"\\udc00\"",
        "\"\xff\"",
        "\"\xc0\xaf\"",
        "\"\xed\xa0\x80\"",
        "tru",
        "{} {}",
        "{\"a\": 1, \"a\": 2}",
        "\"\\u12\"",
        "nul",
    };
    for (const char* text : texts) {
        EXPECT_THROW(ParseJson(text), std::runtime_error) << text;
    }
}

TEST(ReportReaders, XmlValuesReadAsWritten) {
    const XmlElement root = ParseXml(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- c -->\n<a x='1 &amp; &#60;&#x3e;' "
        "y=\"&quot;&apos;&#9;\ttab\">\n  <b/>text &lt;\r\n<![CDATA[<raw>]]><c z=\"\xc3\xa9\"></c>"
        "</a>\n");
    EXPECT_EQ(root.name, "a");
    EXPECT_EQ(root.Attribute("x"), "1 & <>");
    // The tab written as a character reference stays a tab, but the literal one after it is
    // normalised to a space.
    EXPECT_EQ(root.Attribute("y"), "\"'\t tab");
    // Text on both sides of a child is joined into one string, with CR LF read as a single LF and
    // the CDATA content added literally.
    EXPECT_EQ(root.text, "\n  text <\n<raw>");
    // The markup inside CDATA must not become an element, so only b and c count. The assertion
    // also guards the index below.
    ASSERT_EQ(root.children.size(), 2u);
    EXPECT_EQ(root.children[1].Attribute("z"), "\xc3\xa9");
    EXPECT_THROW(root.Attribute("w"), std::runtime_error);
}

TEST(ReportReaders, MalformedXmlIsRejected) {
    // Some entries look harmless: "&nbsp;" is not among the five predefined entities, "&#0;" and
    // "&#xFFFE;" name characters XML forbids even as references, and "]]>" may not stand in plain
    // text. A declared encoding of ISO-8859-1 is refused too, even though the content is pure
    // ASCII.
    const char* const texts[] = {
        "",
        "<a>",
        "<a></b>",
        "<a x=\"<\"/>",
        "<a x=1/>",
        "<a x=\"1\"x=\"2\"/>",
        "<a x=\"1\" x=\"2\"/>",
        "<a>&</a>",
        "<a>&nbsp;</a>",
        "<a>&#0;</a>",
        "<a>&#xFFFE;</a>",
        "<a>\x01</a>",
        "<a>\xff</a>",
        "<a>]]></a>",
        "<a/><b/>",
        "<a/>text",
        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a/>",
        "<a><!-- a -- b --></a>",
        "<1a/>",
    };
    for (const char* text : texts) {
        EXPECT_THROW(ParseXml(text), std::runtime_error) << text;
    }
}

}  // namespace
}  // namespace quorvex::testing
