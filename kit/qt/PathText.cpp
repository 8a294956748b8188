// Text for the kit's bytes: to show them, and the byte-preserving conversion for editing them.
#include "PathText.h"

#include <glib.h>

#include "Utf8.h"

namespace kit {
namespace {

constexpr char16_t kEscapeBase = 0xDC00;   // + the byte, for bytes 0x80..0xFF

void append_utf8(std::string& out, char32_t code)
{
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

} // namespace

QString text_of(const std::string& bytes)
{
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

QString path_text_of(const std::string& bytes)
{
    if (g_utf8_validate(bytes.data(), static_cast<gssize>(bytes.size()), nullptr))
        return text_of(bytes);
    // GLib reads the name in the user's file name encodings (G_FILENAME_ENCODING) and marks
    // what fits none of them with U+FFFD; only then is the name marked as the file managers do.
    gchar* shown = g_filename_display_name(bytes.c_str());
    QString text = QString::fromUtf8(shown);
    g_free(shown);
    if (text.contains(QChar(0xFFFD)))
        text += QStringLiteral(" (invalid encoding)");
    return text;
}

QString label_of(const std::string& bytes)
{
    return text_of(bytes).replace(QLatin1Char('&'), QLatin1String("&&"));
}

QString text_from_bytes(const std::string& bytes)
{
    QString text;
    text.reserve(static_cast<qsizetype>(bytes.size()));
    for (size_t i = 0; i < bytes.size();) {
        uint32_t point = 0;
        const size_t length = utf8_sequence(reinterpret_cast<const unsigned char*>(bytes.data()) + i, bytes.size() - i, &point);
        if (length == 0) {
            text += QChar(static_cast<char16_t>(kEscapeBase + static_cast<unsigned char>(bytes[i])));
            i++;
            continue;
        }
        const char32_t code = point;
        text += QString::fromUcs4(&code, 1);
        i += length;
    }
    return text;
}

std::string bytes_from_text(const QString& text)
{
    std::string bytes;
    bytes.reserve(static_cast<size_t>(text.size()));
    for (qsizetype i = 0; i < text.size(); i++) {
        char16_t unit = text.at(i).unicode();
        if (QChar::isHighSurrogate(unit) && i + 1 < text.size() && QChar::isLowSurrogate(text.at(i + 1).unicode())) {
            append_utf8(bytes, QChar::surrogateToUcs4(unit, text.at(i + 1).unicode()));
            i++;
        } else if (unit >= kEscapeBase + 0x80 && unit <= kEscapeBase + 0xFF) {
            bytes += static_cast<char>(unit - kEscapeBase);
        } else if (QChar::isSurrogate(unit)) {
            append_utf8(bytes, 0xFFFD);   // a lone surrogate that stands for no byte
        } else {
            append_utf8(bytes, unit);
        }
    }
    return bytes;
}

} // namespace kit
