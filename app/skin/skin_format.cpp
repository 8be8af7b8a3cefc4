/*
 * Reads and writes skin blocks: a header followed by a UTF-8 payload. After the magic, the header
 * holds at bytes 4, 6, 8 and 12 the version, header size, payload size and payload checksum, all
 * little-endian. parseSkin checks the header, the exact block size, the checksum, the encoding and
 * control characters, then reads key = value lines up to an optional [style] line whose remainder
 * is kept as the style template. Each failure returns a refusal reason and a detail text.
 * encodeSkin writes the header that parseSkin expects, and parseColour and parseSmallInteger check
 * single values.
 */
#include "app/skin/skin_format.h"

#include <QStringDecoder>
#include <QStringView>
#include <array>
#include <cstring>

namespace app {

namespace {

// Little-endian, low byte first: bytes 10 00 00 00 give 16.
quint32 readLe32(const unsigned char* p)
{
    return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
}

quint16 readLe16(const unsigned char* p)
{
    return quint16(p[0] | p[1] << 8);
}

// Writes the low byte first: 0x1234 over two bytes gives 34 12.
void appendLe(QByteArray& out, quint32 v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.append(char((v >> (8 * i)) & 0xff));
}

// A refusal leaves the skin empty; the reason and detail are all it carries.
SkinParseResult refuse(SkinRefusal why, const QString& detail)
{
    SkinParseResult r;
    r.refusal = why;
    r.detail = detail;
    return r;
}

// A key starts with a lowercase letter and goes on with lowercase letters, digits and hyphens:
// base-style passes, while Base and 1x are refused.
bool validKey(QStringView key)
{
    if (key.isEmpty() || key.size() > kMaxSkinKeyLength)
        return false;
    if (key[0] < u'a' || key[0] > u'z')
        return false;
    for (QChar c : key) {
        const bool ok = (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'-';
        if (!ok)
            return false;
    }
    return true;
}

// Control characters other than tab, carriage return and line feed have no
// place in a skin; refusing them keeps NULs and escapes out of style sheets.
bool hasForbiddenControl(QStringView text)
{
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if ((u < 0x20 && u != u'\t' && u != u'\r' && u != u'\n') || u == 0x7f)
            return true;
    }
    return false;
}

} // namespace

// Returns the first match, and an empty string when the key is absent, which looks the same as an
// empty value; has() tells them apart.
QString SkinData::value(const QString& key) const
{
    for (const SkinEntry& e : entries)
        if (e.first == key)
            return e.second;
    return {};
}

bool SkinData::has(const QString& key) const
{
    for (const SkinEntry& e : entries)
        if (e.first == key)
            return true;
    return false;
}

quint32 crc32(const char* data, qsizetype size)
{
    // The lookup table is built once, on the first call, and shared by all later calls.
    static const std::array<quint32, 256> table = [] {
        std::array<quint32, 256> t{};
        for (quint32 i = 0; i < 256; ++i) {
            quint32 c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xedb88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    // Table-driven reflected CRC-32, starting from all ones and inverting the result.
    quint32 crc = 0xffffffffu;
    for (qsizetype i = 0; i < size; ++i)
        crc = table[(crc ^ static_cast<unsigned char>(data[i])) & 0xff] ^ (crc >> 8);
    return crc ^ 0xffffffffu;
}

SkinParseResult parseSkin(const char* data, qsizetype size)
{
    if (!data || size <= 0)
        return refuse(SkinRefusal::NoBlock, QStringLiteral("no block"));
    if (size < kSkinHeaderSize || std::memcmp(data, kSkinMagic, sizeof kSkinMagic) != 0)
        return refuse(SkinRefusal::NotASkin, QStringLiteral("not a skin block"));
    const auto* head = reinterpret_cast<const unsigned char*>(data);
    if (readLe16(head + 4) != kSkinVersion || readLe16(head + 6) != kSkinHeaderSize)
        return refuse(SkinRefusal::UnsupportedVersion, QStringLiteral("unsupported version"));
    const quint32 payloadSize = readLe32(head + 8);
    // Compared in 64 bits: a payload size near 4 GiB must not wrap around.
    if (payloadSize > quint64(kMaxSkinPayload) || quint64(size) != quint64(kSkinHeaderSize) + payloadSize)
        return refuse(SkinRefusal::Damaged, QStringLiteral("block size does not match its header"));
    const char* payload = data + kSkinHeaderSize;
    // The checksum covers exactly the payloadSize bytes after the header, which the size check
    // above has just confirmed are present.
    if (crc32(payload, payloadSize) != readLe32(head + 12))
        return refuse(SkinRefusal::Damaged, QStringLiteral("checksum mismatch"));

    // A stateless decoder sees the whole payload at once, so a sequence cut off at the end counts
    // as an error too.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder(QByteArrayView(payload, qsizetype(payloadSize)));
    if (decoder.hasError())
        return refuse(SkinRefusal::Damaged, QStringLiteral("payload is not UTF-8"));
    if (hasForbiddenControl(text))
        return refuse(SkinRefusal::BadContent, QStringLiteral("control character in payload"));

    SkinData skin;
    qsizetype pos = 0;
    int lineNumber = 0;
    while (pos < text.size()) {
        // Lines split on line feed only; trimmed then drops a trailing carriage return, so CRLF
        // text reads the same.
        qsizetype end = text.indexOf(u'\n', pos);
        if (end < 0)
            end = text.size();
        const QStringView line = QStringView(text).mid(pos, end - pos).trimmed();
        const qsizetype next = end + 1;
        ++lineNumber;
        pos = next;
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        if (line == u"[style]") {
            // Everything after the [style] line is kept as it is, untrimmed and unchecked for
            // keys, and reading stops.
            if (next < text.size())
                skin.styleTemplate = text.mid(next);
            break;
        }
        const QString where = QStringLiteral("line %1").arg(lineNumber);
        // Any other bracketed line is refused, so only one section name is known.
        if (line.startsWith(u'['))
            return refuse(SkinRefusal::BadContent, where + QStringLiteral(": unknown section"));
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0)
            return refuse(SkinRefusal::BadContent, where + QStringLiteral(": no '='"));
        // Only the first '=' splits the line: a = b=c gives key a and value b=c.
        const QStringView key = line.left(eq).trimmed();
        const QStringView value = line.mid(eq + 1).trimmed();
        if (!validKey(key))
            return refuse(SkinRefusal::BadContent, where + QStringLiteral(": bad key"));
        if (value.size() > kMaxSkinValueLength)
            return refuse(SkinRefusal::BadContent, where + QStringLiteral(": value too long"));
        // Checked before the append, so the line after the limit is the one refused.
        if (skin.entries.size() >= kMaxSkinEntries)
            return refuse(SkinRefusal::BadContent, QStringLiteral("too many entries"));
        if (skin.has(key.toString()))
            return refuse(SkinRefusal::BadContent, where + QStringLiteral(": duplicate key"));
        skin.entries.append({key.toString(), value.toString()});
    }
    SkinParseResult r;
    r.skin = std::move(skin);
    return r;
}

QByteArray encodeSkin(const QByteArray& payload)
{
    QByteArray out;
    out.reserve(kSkinHeaderSize + payload.size());
    out.append(kSkinMagic, sizeof kSkinMagic);
    appendLe(out, kSkinVersion, 2);
    appendLe(out, kSkinHeaderSize, 2);
    appendLe(out, quint32(payload.size()), 4);
    appendLe(out, crc32(payload.constData(), payload.size()), 4);
    out.append(payload);
    return out;
}

std::optional<QColor> parseColour(const QString& text)
{
    // Only #rrggbb passes: #fff or red are refused even though QColor would read them.
    if (text.size() != 7 || text[0] != u'#')
        return std::nullopt;
    for (qsizetype i = 1; i < 7; ++i) {
        const char16_t c = text[i].unicode();
        const bool hex = (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
        if (!hex)
            return std::nullopt;
    }
    return QColor::fromString(text);
}

std::optional<int> parseSmallInteger(const QString& text)
{
    // One to three digits with no sign, so 0 to 999; 1000 and -1 are refused.
    if (text.isEmpty() || text.size() > 3)
        return std::nullopt;
    int v = 0;
    for (QChar c : text) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        v = v * 10 + (c.unicode() - u'0');
    }
    return v;
}

} // namespace app
