/*
 * Tests the skin block codec: encodeSkin prefixes a payload with a 16-byte ".SHE" header, and
 * parseSkin checks that header's size, version, length and CRC, then the payload's UTF-8 and
 * content rules. It returns either entries plus a style template or a SkinRefusal with a detail
 * text. The local header helper writes each header field by hand, so a test can make one field
 * wrong while the rest stay valid. The last two tests feed buildTheme every truncated prefix and
 * thousands of randomly damaged payloads of the startup skin.
 */
#include "app/skin/skin_format.h"
#include "app/skin/skin_library.h"
#include "app/skin/skin_theme.h"

#include <gtest/gtest.h>
#include <cstring>
#include <random>

using app::SkinRefusal;

namespace {

// The header is 16 bytes: 4 of magic, a 2-byte version, a 2-byte header size, a 4-byte payload
// size and a 4-byte CRC, each number little-endian.
QByteArray header(const char* magic, quint16 version, quint16 headerSize, quint32 payloadSize, quint32 crc)
{
    QByteArray h(magic, 4);
    // Appends the low n bytes of v, least significant first; for example le(16, 2) appends 0x10
    // then 0x00.
    auto le = [&h](quint32 v, int n) {
        for (int i = 0; i < n; ++i)
            h.append(char((v >> (8 * i)) & 0xff));
    };
    le(version, 2);
    le(headerSize, 2);
    le(payloadSize, 4);
    le(crc, 4);
    return h;
}

QByteArray withHeader(const QByteArray& payload)
{
    // Gives a version 1 header with the true length and CRC, so the parser gets past the header
    // checks and judges only the payload's content.
    return header(".SHE", 1, 16, quint32(payload.size()), app::crc32(payload.constData(), payload.size())) + payload;
}

} // namespace

TEST(SkinFormat, EncodedBlockReadsBack)
{
    // Mixes CRLF and LF endings, a comment line, spaces around keys and values, a non-ASCII value
    // and an empty value. The expected entries drop the comment, trim the spaces, keep the value's
    // letter case, and keep everything after the [style] line verbatim as the template.
    const QByteArray payload = "# comment\r\nname = test\r\ntitle=青瓷\n  window =  #12aBef  \nempty=\n[style]\nQPushButton { color: ${window}; }\n";
    const QByteArray block = app::encodeSkin(payload);
    ASSERT_EQ(block.size(), 16 + payload.size());
    EXPECT_EQ(block.left(4), ".SHE");
    // Comparing against the hand-built header pins the exact byte layout that encodeSkin writes.
    EXPECT_EQ(block, withHeader(payload));

    const app::SkinParseResult r = app::parseSkin(block);
    ASSERT_TRUE(r) << qPrintable(r.detail);
    const QList<app::SkinEntry> expected = {{"name", "test"}, {"title", QStringLiteral("青瓷")}, {"window", "#12aBef"}, {"empty", ""}};
    EXPECT_EQ(r.skin->entries, expected);
    EXPECT_EQ(r.skin->styleTemplate, "QPushButton { color: ${window}; }\n");
    // A key with an empty value still counts as present.
    EXPECT_TRUE(r.skin->has("empty"));
    EXPECT_FALSE(r.skin->has("missing"));
}

TEST(SkinFormat, Crc32MatchesTheStandardCheckValue)
{
    // 0xcbf43926 is the standard CRC-32 check value for "123456789"; empty input gives 0.
    EXPECT_EQ(app::crc32("123456789", 9), 0xcbf43926u);
    EXPECT_EQ(app::crc32("", 0), 0u);
}

TEST(SkinFormat, StyleSectionMayBeEmptyOrAbsent)
{
    // A [style] line with nothing after it gives an empty template; a payload with no section, or
    // an empty payload, also parses.
    ASSERT_TRUE(app::parseSkin(app::encodeSkin("a=1\n[style]")));
    EXPECT_TRUE(app::parseSkin(app::encodeSkin("a=1\n[style]")).skin->styleTemplate.isEmpty());
    ASSERT_TRUE(app::parseSkin(app::encodeSkin("a=1")));
    ASSERT_TRUE(app::parseSkin(app::encodeSkin("")));
}

// One table row: a label used in failure messages, the bytes to parse, and the refusal expected.
struct BadBlock {
    const char* what;
    QByteArray block;
    SkinRefusal refusal;
};

TEST(SkinFormat, RefusesWhatIsNotASoundSkin)
{
    const QByteArray good = "window=#ffffff\n";
    const quint32 crc = app::crc32(good.constData(), good.size());
    QByteArray manyEntries;
    // Runs kMaxSkinEntries + 1 times, so the payload holds one entry over the limit; the keys k0,
    // k1, … are distinct, so no duplicate-key refusal comes first.
    for (int i = 0; i <= app::kMaxSkinEntries; ++i)
        manyEntries += "k" + QByteArray::number(i) + "=1\n";

    // Refusals map as follows: no bytes give NoBlock; fewer than 16 bytes or a wrong magic give
    // NotASkin; a version other than 1 or a header size other than 16 gives UnsupportedVersion; a
    // length, checksum or UTF-8 fault gives Damaged; a content rule broken in valid UTF-8 gives
    // BadContent. The "trailing bytes" row shows that the declared payload size must match the
    // block exactly in both directions.
    const BadBlock cases[] = {
        {"empty", QByteArray(), SkinRefusal::NoBlock},
        {"short header", QByteArray(".SHE\x01\x00\x10\x00", 8), SkinRefusal::NotASkin},
        {"fifteen bytes", header(".SHE", 1, 16, 0, 0).left(15), SkinRefusal::NotASkin},
        {"other magic", header(".SHF", 1, 16, quint32(good.size()), crc) + good, SkinRefusal::NotASkin},
        {"an executable", QByteArray("\x7f" "ELF\x02\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x03\x00", 18), SkinRefusal::NotASkin},
        {"version 2", header(".SHE", 2, 16, quint32(good.size()), crc) + good, SkinRefusal::UnsupportedVersion},
        {"version 0", header(".SHE", 0, 16, quint32(good.size()), crc) + good, SkinRefusal::UnsupportedVersion},
        {"header size 20", header(".SHE", 1, 20, quint32(good.size()), crc) + good, SkinRefusal::UnsupportedVersion},
        {"payload longer than block", header(".SHE", 1, 16, quint32(good.size() + 1), crc) + good, SkinRefusal::Damaged},
        {"trailing bytes", header(".SHE", 1, 16, quint32(good.size() - 1), crc) + good, SkinRefusal::Damaged},
        {"payload size near 4 GiB", header(".SHE", 1, 16, 0xfffffff0u, crc) + good, SkinRefusal::Damaged},
        {"checksum off by one", header(".SHE", 1, 16, quint32(good.size()), crc + 1) + good, SkinRefusal::Damaged},
        {"invalid UTF-8", withHeader("title=\xff\xfe\n"), SkinRefusal::Damaged},
        {"overlong UTF-8", withHeader("title=\xc0\xaf\n"), SkinRefusal::Damaged},
        {"UTF-16 surrogate in UTF-8", withHeader("title=\xed\xa0\x80\n"), SkinRefusal::Damaged},
        {"cut UTF-8 sequence", withHeader("title=\xe9\x9d"), SkinRefusal::Damaged},
        {"NUL byte", withHeader(QByteArray("a=1\0b=2\n", 8)), SkinRefusal::BadContent},
        {"escape character", withHeader("a=\x1b[31m\n"), SkinRefusal::BadContent},
        {"line without '='", withHeader("window #ffffff\n"), SkinRefusal::BadContent},
        {"upper-case key", withHeader("Window=#ffffff\n"), SkinRefusal::BadContent},
        {"key starting with a digit", withHeader("9a=1\n"), SkinRefusal::BadContent},
        {"empty key", withHeader("=1\n"), SkinRefusal::BadContent},
        {"key with a brace", withHeader("a}b=1\n"), SkinRefusal::BadContent},
        {"key too long", withHeader(QByteArray(app::kMaxSkinKeyLength + 1, 'a') + "=1\n"), SkinRefusal::BadContent},
        {"value too long", withHeader("a=" + QByteArray(app::kMaxSkinValueLength + 1, 'x') + "\n"), SkinRefusal::BadContent},
        {"duplicate key", withHeader("a=1\nb=2\na=3\n"), SkinRefusal::BadContent},
        {"unknown section", withHeader("a=1\n[colours]\nb=2\n"), SkinRefusal::BadContent},
        {"too many entries", withHeader(manyEntries), SkinRefusal::BadContent},
    };
    for (const BadBlock& c : cases) {
        const app::SkinParseResult r = app::parseSkin(c.block);
        EXPECT_FALSE(r) << c.what;
        // Refusals are compared as ints so that gtest can print them.
        EXPECT_EQ(int(r.refusal), int(c.refusal)) << c.what << ": " << qPrintable(r.detail);
    }
    // Through the pointer-and-length overload, a null pointer with a positive length and a
    // negative length both give NoBlock.
    EXPECT_EQ(app::parseSkin(nullptr, 100).refusal, SkinRefusal::NoBlock);
    EXPECT_EQ(app::parseSkin(good.constData(), -1).refusal, SkinRefusal::NoBlock);
}

TEST(SkinFormat, PayloadAtTheSizeLimitIsReadAndOneByteMoreIsNot)
{
    QByteArray payload = "a=1\n[style]\n";
    // Pads to exactly kMaxSkinPayload with spaces; they fall inside the style template, so no
    // content rule trips. One more byte is refused as Damaged, not as BadContent.
    payload += QByteArray(app::kMaxSkinPayload - payload.size(), ' ');
    EXPECT_TRUE(app::parseSkin(app::encodeSkin(payload)));
    payload += ' ';
    EXPECT_EQ(app::parseSkin(app::encodeSkin(payload)).refusal, SkinRefusal::Damaged);
}

// Every prefix of a real skin is refused; read from a buffer of exactly
// that size, so a read past the end shows under AddressSanitizer.
TEST(SkinFormat, EveryTruncatedSkinIsRefused)
{
    const QByteArray block = app::embeddedSkin(app::kStartupSkin);
    ASSERT_FALSE(block.isEmpty());
    ASSERT_TRUE(app::parseSkin(block));
    for (qsizetype n = 0; n < block.size(); ++n) {
        // Allocates at least one byte, so the n = 0 case still passes a real pointer.
        std::unique_ptr<char[]> exact(new char[size_t(std::max<qsizetype>(n, 1))]);
        std::memcpy(exact.get(), block.constData(), size_t(n));
        EXPECT_FALSE(app::buildTheme(exact.get(), n)) << "prefix of " << n << " bytes";
    }
}

// Damage inside the payload with a header made to match, so the parser and
// the theme builder see it rather than the checksum: never a crash, and the
// result is either a theme or a refusal with a reason.
TEST(SkinFormat, DamagedPayloadsNeverCrash)
{
    const QByteArray block = app::embeddedSkin(app::kStartupSkin);
    const QByteArray payload = block.mid(app::kSkinHeaderSize);
    // A fixed seed makes every run apply the same damage, so a failure can be repeated.
    std::mt19937 random(20261211);
    for (int round = 0; round < 3000; ++round) {
        QByteArray damaged = payload;
        const int edits = 1 + int(random() % 4);
        for (int e = 0; e < edits; ++e) {
            // The index is taken from the current size, which is never zero here because of the
            // check below.
            const qsizetype at = qsizetype(random() % quint32(damaged.size()));
            switch (random() % 3) {
            // Case 0 flips one random bit, case 1 cuts the payload at that index, and the default
            // inserts "${" to start an unterminated placeholder.
            case 0: damaged[at] = char(damaged[at] ^ (1 << (random() % 8))); break;
            case 1: damaged.truncate(at); break;
            default: damaged.insert(at, "${"); break;
            }
            // Stops once a truncation empties the payload, since the next modulo by its size would
            // divide by zero.
            if (damaged.isEmpty())
                break;
        }
        // Re-encoding gives the damaged payload a matching size and CRC.
        const QByteArray rebuilt = app::encodeSkin(damaged);
        const app::SkinThemeResult t = app::buildTheme(rebuilt.constData(), rebuilt.size());
        if (!t) {
            // Each refusal must carry a non-empty explanation.
            EXPECT_FALSE(t.detail.isEmpty());
        }
    }
}
