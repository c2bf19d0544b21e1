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
                                           Case{"EUC-JP", "", TextEncoding::EucJp}));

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
                           TextEncoding::EucJp, TextEncoding::Locale}) {
        iconv_t cd = iconv_open("UTF-8", encodingName(e).c_str());
        EXPECT_NE(cd, iconv_t(-1)) << encodingName(e);
        if (cd != iconv_t(-1))
            iconv_close(cd);
    }
}

}  // namespace
