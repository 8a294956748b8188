// The UTF-8 decoder against GLib's validator, on every lead byte and the edge values of the
// bytes after it, and the escapes against what a URI, a shell-word and an XML reader make of them.
#include <gtest/gtest.h>

#include <string>

#include <glib.h>

#include "Escapes.h"
#include "Utf8.h"

TEST(Utf8, EachSequenceIsReadAsGLibReadsIt)
{
    // The values around each boundary a continuation byte has.
    const unsigned char edges[] = {0x00, 0x41, 0x7f, 0x80, 0x8f, 0x90, 0x9f, 0xa0, 0xbf, 0xc0, 0xff};
    int checked = 0;
    for (int lead = 1; lead < 256; lead++) {
        for (unsigned char second : edges) {
            for (unsigned char third : edges) {
                for (unsigned char fourth : edges) {
                    const unsigned char bytes[4] = {static_cast<unsigned char>(lead), second, third, fourth};
                    const char* text = reinterpret_cast<const char*>(bytes);
                    const gchar* end = nullptr;
                    g_utf8_validate_len(text, sizeof bytes, &end);
                    uint32_t point = 0;
                    const size_t length = kit::utf8_sequence(bytes, sizeof bytes, &point);
                    if (end == text) {
                        ASSERT_EQ(length, 0u) << std::hex << lead << " " << +second << " " << +third;
                        continue;
                    }
                    ASSERT_EQ(length, static_cast<size_t>(g_utf8_skip[bytes[0]])) << std::hex << lead << " " << +second;
                    ASSERT_EQ(point, g_utf8_get_char(text)) << std::hex << lead << " " << +second;
                    checked++;
                }
            }
        }
    }
    EXPECT_GT(checked, 0);
}

TEST(Utf8, ASequenceCutShortIsNotValid)
{
    const unsigned char euro[] = {0xe2, 0x82, 0xac};
    uint32_t point = 0;
    EXPECT_EQ(kit::utf8_sequence(euro, 3, &point), 3u);
    EXPECT_EQ(point, 0x20acu);
    EXPECT_EQ(kit::utf8_sequence(euro, 2, &point), 0u);
    EXPECT_EQ(kit::utf8_sequence(euro, 1, &point), 0u);
}

TEST(Escapes, EveryByteComesBackFromAUriPathAShellWordAndXml)
{
    std::string all;
    for (int byte = 1; byte < 256; byte++)
        all += static_cast<char>(byte);
    const std::string path = kit::uri_path_of(all);
    EXPECT_EQ(path.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~/%"),
        std::string::npos);
    char* back = g_uri_unescape_string(path.c_str(), nullptr);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(std::string(back), all);
    g_free(back);

    // One word for GLib's shell-like parsing, whatever bytes it holds.
    gchar** words = nullptr;
    gint count = 0;
    ASSERT_TRUE(g_shell_parse_argv(kit::shell_word(all + "'\\'").c_str(), &count, &words, nullptr));
    ASSERT_EQ(count, 1);
    EXPECT_EQ(std::string(words[0]), all + "'\\'");
    g_strfreev(words);

    // XML holds the markup characters as entities; GLib's parser gives the text back.
    const std::string text = "a & b <c> \"d\" 'e' caf\xc3\xa9";
    const std::string xml = "<t>" + kit::xml_escaped(text) + "</t>";
    struct Seen {
        std::string text;
    } seen;
    GMarkupParser parser{};
    parser.text = [](GMarkupParseContext*, const gchar* piece, gsize length, gpointer data, GError**) {
        static_cast<Seen*>(data)->text.append(piece, length);
    };
    GMarkupParseContext* context = g_markup_parse_context_new(&parser, G_MARKUP_DEFAULT_FLAGS, &seen, nullptr);
    EXPECT_TRUE(g_markup_parse_context_parse(context, xml.data(), static_cast<gssize>(xml.size()), nullptr));
    EXPECT_TRUE(g_markup_parse_context_end_parse(context, nullptr));
    g_markup_parse_context_free(context);
    EXPECT_EQ(seen.text, text);
}
