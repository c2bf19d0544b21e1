// The encoding found for subtitle text: Japanese text in every encoding it
// is still found in, converted with the system's iconv, and inputs that are
// no text at all.
#include "subtitles/textencoding.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <random>
#include <string>

using namespace vindaro::subtitles;

namespace {

// Dialogue of the kinds subtitles carry: kana-heavy, kanji-heavy, katakana
// and full-width punctuation, each after an SRT header.
const std::string kKanaLine = "1\r\n00:00:01,000 --> 00:00:04,000\r\nねえ、どこへ行くの？　すぐに戻ってくるよ。\r\n\r\n";
const std::string kKanjiLine = "2\r\n00:00:05,000 --> 00:00:08,000\r\n東京駅で待ち合わせ、午後三時に出発予定\r\n\r\n";
const std::string kKatakanaLine = "3\r\n00:00:09,000 --> 00:00:12,000\r\nコンピューターのデータをバックアップ！\r\n\r\n";

std::string convert(const std::string& utf8, const char* to)
{
    iconv_t cd = iconv_open(to, "UTF-8");
    EXPECT_NE(cd, iconv_t(-1)) << to;
    std::string out(utf8.size() * 4 + 16, '\0');
    char* in = const_cast<char*>(utf8.data());
    size_t inLeft = utf8.size();
    char* outPtr = out.data();
    size_t outLeft = out.size();
    EXPECT_NE(iconv(cd, &in, &inLeft, &outPtr, &outLeft), size_t(-1)) << to;
    iconv_close(cd);
    out.resize(out.size() - outLeft);
    return out;
}

struct Case {
    const char* iconvName;
    std::string prefix;   // a byte-order mark, when the case has one
    TextEncoding expected;
};

class JapaneseText : public ::testing::TestWithParam<Case> {};

TEST_P(JapaneseText, IsFoundFromWholeTextsAndFromCutSamples)
{
    const Case& c = GetParam();
    for (const std::string& text : {kKanaLine, kKanjiLine, kKatakanaLine, kKanaLine + kKanjiLine + kKatakanaLine}) {
        const std::string bytes = c.prefix + convert(text, c.iconvName);
        EXPECT_EQ(detectTextEncoding(bytes, true), c.expected) << c.iconvName << ": " << text;
        // A sample that ends inside a character is still read the same way.
        for (std::size_t cut = bytes.size() - 3; cut < bytes.size(); ++cut)
            EXPECT_EQ(detectTextEncoding(std::string_view(bytes).substr(0, cut), false), c.expected)
                << c.iconvName << " cut at " << cut << ": " << text;
    }
}

INSTANTIATE_TEST_SUITE_P(Encodings, JapaneseText,
                         ::testing::Values(Case{"UTF-8", "", TextEncoding::Utf8},
                                           Case{"UTF-8", "\xEF\xBB\xBF", TextEncoding::Utf8},
                                           Case{"UTF-16LE", "\xFF\xFE", TextEncoding::Utf16LE},
                                           Case{"UTF-16BE", "\xFE\xFF", TextEncoding::Utf16BE},
                                           Case{"UTF-16LE", "", TextEncoding::Utf16LE},
                                           Case{"UTF-16BE", "", TextEncoding::Utf16BE},
                                           Case{"CP932", "", TextEncoding::Cp932},
                                           Case{"SHIFT_JIS", "", TextEncoding::Cp932},
                                           Case{"EUC-JP", "", TextEncoding::EucJp},
                                           Case{"ISO-2022-JP", "", TextEncoding::Iso2022Jp}));

TEST(TextEncoding, CP932OnlyCharactersAreStillCP932)
{
    // NEC and IBM extensions that Shift-JIS proper lacks: ①, ㈱, 髙.
    const std::string bytes = convert("①番目の㈱髙島屋\r\n", "CP932");
    EXPECT_EQ(detectTextEncoding(bytes, true), TextEncoding::Cp932);
}

TEST(TextEncoding, WhatCannotBeToldFallsToTheLocale)
{
    std::mt19937 random(14);
    std::string noise(4096, '\0');
    for (char& b : noise)
        b = char(random() | 0x80);   // high bytes only, without the zeros of UTF-16
    std::string binary(4096, '\0');
    for (char& b : binary)
        b = char(random());
    const std::string latin1 = convert("Café crème, naïve façade à Noël\r\n", "ISO-8859-1");

    EXPECT_EQ(detectTextEncoding(noise, true), TextEncoding::Locale);
    EXPECT_EQ(detectTextEncoding(binary, true), TextEncoding::Locale);
    EXPECT_EQ(detectTextEncoding(latin1, true), TextEncoding::Locale);
    EXPECT_EQ(detectTextEncoding(std::string(1, '\xE6'), true), TextEncoding::Locale);  // cut UTF-8, whole text
}

TEST(TextEncoding, PlainAsciiAndEmptyTextAreUtf8)
{
    EXPECT_EQ(detectTextEncoding("1\n00:00:01,000 --> 00:00:02,000\nHello\n", true), TextEncoding::Utf8);
    EXPECT_EQ(detectTextEncoding("", true), TextEncoding::Utf8);
}

TEST(TextEncoding, NamesAreThoseIconvKnows)
{
    for (TextEncoding e : {TextEncoding::Utf8, TextEncoding::Utf16LE, TextEncoding::Utf16BE, TextEncoding::Cp932,
                           TextEncoding::EucJp, TextEncoding::Iso2022Jp, TextEncoding::Locale}) {
        iconv_t cd = iconv_open("UTF-8", encodingName(e).c_str());
        EXPECT_NE(cd, iconv_t(-1)) << encodingName(e);
        if (cd != iconv_t(-1))
            iconv_close(cd);
    }
}

// Text that every Japanese encoding holds, and text with the vendor
// characters only Windows' forms of them hold (NEC's ① and ㈱, IBM's 髙).
const std::string kPlainText = "1\r\n00:00:01,000 --> 00:00:04,000\r\n東京駅で待ち合わせ、ねえ、どこへ？カタカナ\r\n\r\n";
const std::string kVendorText = "1\r\n00:00:01,000 --> 00:00:04,000\r\n①番目の㈱髙島屋です。ＡＢＣ\r\n\r\n";

struct DecodeCase {
    const char* iconvName;
    const std::string* text;
    TextEncoding encoding;
};

class Decoding : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(Decoding, FindsTheEncodingAndReadsTheTextBack)
{
    const DecodeCase& c = GetParam();
    const std::string bytes = convert(*c.text, c.iconvName);
    ASSERT_EQ(detectTextEncoding(bytes, true), c.encoding) << c.iconvName;
    EXPECT_EQ(decodeToUtf8(bytes, c.encoding), *c.text) << c.iconvName;
}

INSTANTIATE_TEST_SUITE_P(Encodings, Decoding,
                         ::testing::Values(DecodeCase{"UTF-8", &kVendorText, TextEncoding::Utf8},
                                           DecodeCase{"UTF-16", &kVendorText, TextEncoding::Utf16LE},   // marked
                                           DecodeCase{"UTF-16LE", &kVendorText, TextEncoding::Utf16LE},
                                           DecodeCase{"UTF-16BE", &kVendorText, TextEncoding::Utf16BE},
                                           DecodeCase{"CP932", &kVendorText, TextEncoding::Cp932},
                                           DecodeCase{"EUC-JP", &kPlainText, TextEncoding::EucJp},
                                           DecodeCase{"EUC-JP-MS", &kVendorText, TextEncoding::EucJp},
                                           DecodeCase{"ISO-2022-JP", &kPlainText, TextEncoding::Iso2022Jp}));

TEST(Decoding, VendorCharactersInIso2022JpAsWindowsWritesThem)
{
    // "①と" as CP50221 writes it: NEC's row 13 inside a JIS X 0208 run.
    EXPECT_EQ(decodeToUtf8("\x1B$B-!$H\x1B(B ok\n", TextEncoding::Iso2022Jp), "①と ok\n");
    // Half-width katakana by escape and by shift out.
    EXPECT_EQ(decodeToUtf8("\x1B(I12\x1B(B \x0E" "34\x0F", TextEncoding::Iso2022Jp), "ｱｲ ｳｴ");
}

TEST(Decoding, BytesNoReadingTakesBecomeReplacementCharacters)
{
    const std::string cp932 = convert("日本語", "CP932");
    EXPECT_EQ(decodeToUtf8(cp932 + "\xFF" + cp932, TextEncoding::Cp932), "日本語\uFFFD日本語");
    EXPECT_EQ(decodeToUtf8(cp932 + cp932.substr(0, 1), TextEncoding::Cp932), "日本語\uFFFD");   // cut in two
    EXPECT_EQ(decodeToUtf8("ok\xC3(\xE6", TextEncoding::Utf8), "ok\uFFFD(\uFFFD");
    EXPECT_EQ(decodeToUtf8("\xEF\xBB\xBFmarked", TextEncoding::Utf8), "marked");
    EXPECT_EQ(decodeToUtf8("", TextEncoding::EucJp), "");
}

}  // namespace
