/*
 * Tests the scheme tables and developer mode. This covers old colour names by pushbyte, which
 * pushbytes and team slots are offered locked and unlocked, checking the unlock code against a
 * SHA-256 setting, and writing the flag file. It also covers decoding _Swap hex values and reading
 * a scheme XML into a 35-colour table, including which documents are rejected.
 */
#include "engine_fixtures.h"

#include "common/settings.h"
#include "scheme_engine/engine.h"

#include <QCryptographicHash>
#include <QFile>

using namespace AppPublic;
using engine_testing::EngineTest;

namespace {

// Lowercase hex SHA-256 of the code, in the same form as the passcode setting the tests override.
QString digest_of(const QByteArray &code) {
    return QString::fromLatin1(QCryptographicHash::hash(code, QCryptographicHash::Sha256).toHex());
}

QVariantMap record(const QVariant &value) {
    return value.toMap();
}

} // namespace

// Names exist only for 1 through 64. Anything outside that range gets the same fixed text, and a
// very large negative number does not wrap into the range.
TEST(SchemeTables, OldColorNamesByPushbyte) {
    const std::vector<std::pair<qint64, QString>> cases = {
        {1, "Blue"},
        {64, "Guild"},
        {45, "tint glass"},
        {32, "Soul Fire"},
        {52, "CMYK"},
        {0, "Unknown (out of range)"},
        {65, "Unknown (out of range)"},
        {-1, "Unknown (out of range)"},
        {-1000000000000, "Unknown (out of range)"},
    };
    for (const auto &[number, name] : cases)
        EXPECT_EQ(old_color_name(number), name) << number;
    // The locked range runs from 32 to 52 inclusive.
    EXPECT_EQ(PUSHBYTE_RANGE_START(), 32);
    EXPECT_EQ(PUSHBYTE_RANGE_END(), 52);
}

TEST_F(EngineTest, PushbyteOptionsFollowDeveloperMode) {
    QVariantList locked = get_pushbyte_options();
    // 32 to 52 is 21 values, and removing 46 to 50 (5 values) leaves 16.
    ASSERT_EQ(locked.size(), 16);
    EXPECT_EQ(record(locked.first()), (QVariantMap{{"pushbyte", 32}, {"name", "Soul Fire"}}));
    EXPECT_EQ(record(locked.last()), (QVariantMap{{"pushbyte", 52}, {"name", "CMYK"}}));
    for (const QVariant &option : locked) {
        const int n = record(option)["pushbyte"].toInt();
        EXPECT_FALSE(n >= 46 && n <= 50) << n;
    }
    // Team slots are offered only in developer mode.
    EXPECT_TRUE(get_team_slot_options().isEmpty());

    // The flag file made by other means counts at the next call: nothing is cached.
    QFile flag(file("dev_mode.flag"));
    // The flag file is created empty, so only its existence matters for the unlocked check.
    ASSERT_TRUE(flag.open(QIODevice::WriteOnly));
    flag.close();
    EXPECT_TRUE(is_dev_mode_unlocked());
    const QVariantList unlocked = get_pushbyte_options();
    // Unlocked, every pushbyte from 1 to 64 is offered in order.
    ASSERT_EQ(unlocked.size(), 64);
    EXPECT_EQ(record(unlocked.first()), (QVariantMap{{"pushbyte", 1}, {"name", "Blue"}}));
    EXPECT_EQ(record(unlocked.last()), (QVariantMap{{"pushbyte", 64}, {"name", "Guild"}}));

    const QVariantList slots_ = get_team_slot_options();
    ASSERT_EQ(slots_.size(), 16);
    // Each slot carries a label with a space before the number. The slots run from TeamRed1 to
    // TeamPurple4, 16 in all.
    EXPECT_EQ(record(slots_.first()), (QVariantMap{{"slot", "TeamRed1"}, {"label", "TeamRed 1"}}));
    EXPECT_EQ(record(slots_.last()),
              (QVariantMap{{"slot", "TeamPurple4"}, {"label", "TeamPurple 4"}}));

    lock_dev_mode();
    EXPECT_FALSE(is_dev_mode_unlocked());
    // After locking, the allowed set goes back to the 16 locked pushbytes.
    EXPECT_EQ(get_allowed_pushbytes().size(), 16);
    lock_dev_mode(); // a second lock with no flag file is harmless
}

TEST_F(EngineTest, UnlockDeveloperModeChecksTheCode) {
    // The override replaces the default digest, so the default code must now be refused as well.
    common::override_setting(common::setting::DEV_MODE_PASSCODE_SHA256, digest_of("482913"));

    // Refused cases: null, empty, blanks only, one digit off, a space inside the code, an extra
    // digit, and the default code.
    const std::vector<std::optional<QString>> refused = {std::nullopt,
                                                         QString(),
                                                         QStringLiteral("   "),
                                                         QStringLiteral("482914"),
                                                         QStringLiteral("482 13"),
                                                         QStringLiteral("4829130"),
                                                         QStringLiteral("730194")};
    for (const auto &code : refused) {
        const auto result = unlock_dev_mode(code).to_variant();
        EXPECT_EQ(result, (QVariantMap{{"success", false}, {"message", "Codigo incorrecto."}}))
            << code.value_or("<null>").toStdString();
        EXPECT_FALSE(is_dev_mode_unlocked());
    }

    // Whitespace at both ends, including CR and LF, is trimmed before hashing. A space inside the
    // code is not.
    const auto result = unlock_dev_mode(QStringLiteral(" \n482913\r\n ")).to_variant();
    EXPECT_EQ(result, (QVariantMap{{"success", true},
                                   {"message", "Modo developer activado: todos los colores "
                                               "disponibles."}}));
    // A successful unlock writes "1" into the flag file.
    EXPECT_EQ(testing_support::read_all(file("dev_mode.flag")), QByteArray("1"));
}

TEST_F(EngineTest, DefaultDeveloperCodeIsTheConfiguredOne) {
    // Without an override, the configured default digest decides. One code passes and another
    // fails.
    EXPECT_FALSE(unlock_dev_mode(QStringLiteral("000000")).success);
    EXPECT_TRUE(unlock_dev_mode(QStringLiteral("730194")).success);
}

TEST_F(EngineTest, UnlockReportsAFlagThatCannotBeWritten) {
    common::override_setting(common::setting::DEV_MODE_PASSCODE_SHA256, digest_of("111111"));
    // A folder in the flag file's place cannot be replaced by a file.
    ASSERT_TRUE(QDir().mkpath(file("dev_mode.flag/inner")));
    const auto result = unlock_dev_mode(QStringLiteral("111111"));
    EXPECT_FALSE(result.success);
    EXPECT_TRUE(result.message.startsWith("No se pudo guardar: ")) << result.message.toStdString();
    // The message goes on past the prefix with the reason the write failed.
    EXPECT_GT(result.message.size(), QStringLiteral("No se pudo guardar: ").size());
}

TEST(SchemeTables, DecodeSwapHex) {
    // An optional single '#' may be followed by one or more 0x or 0X prefixes, as in "#0x0Xab". A
    // '#' after them or a doubled '#' gives 0. Whitespace between two-digit groups is allowed, but
    // a space inside a group gives 0. Digit counts of 2, 6 and 8 decode, while 3 and 10 give 0. A
    // stray sign, letter or semicolon also gives 0.
    const std::vector<std::pair<QString, quint32>> cases = {
        {"#00FF00", 65280},
        {"0x0000FF", 255},
        {"#0xFF", 255},
        {"0XfF", 255},
        {"#0x0Xab", 0xab},
        {"FF 00 00", 16711680},
        {"\tFF\n00 00 ", 16711680},
        {"aBcDeF", 0xabcdef},
        {"FFFFFFFF", 4294967295u},
        {"FFF", 0},
        {"GG0000", 0},
        {"#", 0},
        {"F F0000", 0},
        {"0xFF0000FF00", 0},
        {"##FF", 0},
        {"0x#FF", 0},
        {"-FF", 0},
        {"FF0000;", 0},
    };
    for (const auto &[text, expected] : cases)
        EXPECT_EQ(_decode_swap_hex(common::XmlValue::text(text)), expected) << text.toStdString();

    // A value with no text (null, map or list) decodes to 0.
    EXPECT_EQ(_decode_swap_hex(common::XmlValue()), 0u);
    EXPECT_EQ(_decode_swap_hex(common::XmlValue::map()), 0u);
    EXPECT_EQ(_decode_swap_hex(common::XmlValue::list()), 0u);
}

TEST(SchemeTables, ReadingASchemeDocument) {
    const QString xml = QStringLiteral(R"(<ColorSchemeType ColorSchemeName="Ignored">
  <HairLt_Swap>#010203</HairLt_Swap>
  <WeaponAcc_Swap>0xABCDEF</WeaponAcc_Swap>
  <Body1_Swap hint="x">#FFFFFF</Body1_Swap>
  <Cloth_Swap>#111111</Cloth_Swap>
  <Cloth_Swap>#222222</Cloth_Swap>
  <Special_Swap/>
  <NotASwap>#FFFFFF</NotASwap>
</ColorSchemeType>)");
    // The root's name attribute is ignored. Only known _Swap children fill the 35 slots, and
    // NotASwap is dropped.
    const ColorTable colors = read_scheme_document(xml);
    ASSERT_EQ(colors.size(), 35u);
    ColorTable expected(35, 0);
    // HairLt_Swap fills slot 1 and WeaponAcc_Swap fills slot 34. Hair_Swap below fills slot 2.
    expected[1] = 0x010203;
    expected[34] = 0xABCDEF;
    // An attribute turns the element into a map and a repeated key into a list: both 0.
    EXPECT_EQ(colors, expected);

    // Any root name works; the keys are looked up among the root's own children.
    EXPECT_EQ(read_scheme_document("<Whatever><Hair_Swap>#0000ff</Hair_Swap></Whatever>")[2], 255u);
    // The swap is one level too deep here, under an inner ColorSchemeType, so nothing is found.
    const ColorTable wrapped = read_scheme_document(
        "<ColorSchemeTypes><ColorSchemeType><Hair_Swap>#0000ff</Hair_Swap></ColorSchemeType>"
        "</ColorSchemeTypes>");
    EXPECT_EQ(wrapped, ColorTable(35, 0));
}

TEST(SchemeTables, BadSchemeDocumentsAreErrors) {
    // Rejected: empty input, unclosed or mismatched tags, non-XML, and a root without child
    // elements, whether it is self-closed, holds only whitespace or holds bare text.
    for (const char *bad :
         {"", "<ColorSchemeType>", "<a><b></a>", "not xml at all", "<ColorSchemeType/>",
          "<ColorSchemeType>   </ColorSchemeType>", "<ColorSchemeType>#FF0000</ColorSchemeType>"}) {
        EXPECT_THROW(read_scheme_document(QString::fromUtf8(bad)), common::AppError) << bad;
    }
}

TEST(SchemeTables, AsList) {
    // A null value gives an empty list, a single text value gives one item, and a repeated key
    // gives all items in document order.
    EXPECT_TRUE(_as_list(common::XmlValue()).empty());
    const auto one = _as_list(common::XmlValue::text("x"));
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].as_text(), "x");
    const auto doc = common::parse_xml("<r><a>1</a><a>2</a></r>");
    const auto many = _as_list(doc.value("r").value("a"));
    ASSERT_EQ(many.size(), 2u);
    EXPECT_EQ(many[1].as_text(), "2");
}
